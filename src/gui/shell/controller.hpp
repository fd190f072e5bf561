// The application controller: the application object, the main window with
// its pages, the tray, the single-instance listener and the order of
// shutdown. The application layer and the pages plug into it before Run.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QPixmap>
#include <QPointer>

#include "buildinfo/settings.hpp"
#include "entry/startup.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/shell/tray.hpp"
#include "gui/shell/window.hpp"

class QApplication;
class QMessageBox;

namespace korvane::single {
class Listener;
}

namespace korvane::shell {

class CommonGUI final : public entry::Controller {
 public:
  // Creates the application object (identifier, icon, theme, fonts) and the
  // window. Needs a reachable display (displayAvailable) and the main thread.
  static std::unique_ptr<CommonGUI> New(bool diagnostic, buildinfo::Settings settings = buildinfo::Default());
  ~CommonGUI() override;
  CommonGUI(const CommonGUI&) = delete;
  CommonGUI& operator=(const CommonGUI&) = delete;

  // Set up before Run, on the main thread.
  // Builds the pages into Window() with SetPage; without a builder Run puts
  // placeholder pages in. Run shows the login page afterwards.
  void SetPageBuilder(std::function<void(CommonGUI&)> build);
  // Runs once the pages are set up, before the window is first shown (the
  // start-up sign-in check; it may call showMainFromSession).
  void SetBeforeShow(std::function<void(CommonGUI&)> step);
  // Runs once on the UI thread after the window's first frame has been drawn
  // and sent, after the tray has started and the window icon is set: the
  // work that need not delay that frame.
  void SetAfterFirstFrame(std::function<void(CommonGUI&)> step);
  // A shutdown step: Cleanup runs the steps once, in the order added, on
  // whichever thread cleans up, so a step touches no widget.
  void AddCleanupStep(std::function<void()> step);
  // Handles the tray entries other than show and quit, on the UI thread.
  void SetTrayActionHandler(Tray::ActionHandler handler);

  // Runs the window until the tray's Quit (or the dialog's Quit) ends the
  // event loop, then cleans up.
  void Run() override;
  // Idempotent, any thread: a second caller waits until the first is done.
  // Off the UI thread the Qt side (tray, timers) is stopped by a posted step.
  void Cleanup() override;

  // UI thread unless said otherwise.
  MainWindow* Window() const { return window_.get(); }
  Tray& TrayIcon() { return *tray_; }
  QApplication* App() const { return app_.get(); }
  const buildinfo::Settings& Settings() const { return settings_; }
  bool Diagnostic() const { return diagnosticMode_; }
  // The logo, decoded at its first use.
  const QPixmap& Logo();
  // The logo at the sign-in and sign-up pages' size (96 px wide): the pixels
  // of Logo() scaled smoothly to fit 96 x 96, without decoding it.
  const QPixmap& SignInLogo();

  bool fadeTo(Page show, Page hide) { return window_->fadeTo(show, hide); }
  // Shows the dashboard at once, without a fade, at 300 x 600.
  void showMainFromSession();
  // Any thread.
  void setWindowSize(int width, int height);
  // Shows, raises and focuses the window, also when hidden in the tray.
  void ShowMainWindow();
  // Asks to close the window, as the close button does.
  void Close();
  // Ends the event loop. Any thread.
  void Quit();
  // Any thread.
  bool isShuttingDown() const;
  bool trayCanRestoreWindow() const;

 private:
  struct ShowRelay;
  CommonGUI(bool diagnostic, buildinfo::Settings settings);
  void onCloseRequested();
  void watchFirstFrame();
  void setWindowIcons();
  void onTrayAction(const std::string& id);
  void stopUI();

  buildinfo::Settings settings_;
  bool diagnosticMode_ = false;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<MainWindow> window_;
  custom::UIRef<MainWindow> windowRef_;  // for posts from other threads
  std::unique_ptr<Tray> tray_;
  std::optional<QPixmap> logo_;
  std::optional<QPixmap> signInLogo_;
  QPointer<QMessageBox> trayDialog_;
  std::function<void(CommonGUI&)> buildPages_;
  std::function<void(CommonGUI&)> beforeShow_;
  std::function<void(CommonGUI&)> afterFirstFrame_;
  bool firstFrameDone_ = false;
  Tray::ActionHandler trayActions_;
  std::vector<std::function<void()>> cleanupSteps_;
  std::shared_ptr<ShowRelay> showRelay_;
  std::shared_ptr<single::Listener> listener_;

  mutable std::mutex stateMu_;  // shuttingDown_
  bool shuttingDown_ = false;
  std::mutex cleanupMu_;  // held for the whole of Cleanup
  bool cleanedUp_ = false;
};

// The factory the entry runs: without a display it prints kNoDisplayMessage
// and ends the process with status 1 instead of letting Qt abort; with one it
// runs make (by default a bare CommonGUI).
entry::ControllerFactory NewControllerFactory(entry::ControllerFactory make = {});

}  // namespace korvane::shell
