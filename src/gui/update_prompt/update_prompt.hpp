// The update prompts over the main window: the background check a few
// seconds after the window opens, the question whether to install, the
// progress while the update installs and the failure. The updater does the
// work; this only asks and shows.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>

#include "base/error.hpp"
#include "buildinfo/settings.hpp"
#include "updater/updater.hpp"

class QWidget;

namespace korvane::base {
class TaskGroup;
}

namespace korvane::updateprompt {

inline constexpr std::chrono::seconds kInstallLimit{600};

struct Options {
  updater::AutoUpdateCheck Check;  // gate, delay, repository and feed of the check
  updater::Installer Install;      // what the install replaces and starts
  // Off in packaged builds, where the package manager owns the executable:
  // Yes then opens the release page instead of installing in place.
  bool InPlace = true;
  std::function<void()> Quit;                       // after a successful install; UI thread
  std::function<void(const std::string&)> OpenURL;  // the release page; UI thread
  std::chrono::milliseconds InstallLimit = kInstallLimit;
};

// Options for this build: its version, repository, release feed and CA file.
Options OptionsFor(const buildinfo::Settings& settings);

// Object names of the three dialogs, children of the window while open.
inline constexpr const char* kConfirmDialogName = "updateConfirmDialog";
inline constexpr const char* kProgressDialogName = "updateProgressDialog";
inline constexpr const char* kErrorDialogName = "updateErrorDialog";

// UI thread only. The check and the install run on tasks of the given group;
// close the group before whatever Options' callbacks reach goes away. The
// prompt may be destroyed while a task runs: the task's answer is dropped.
class UpdatePrompt : public QObject {
 public:
  UpdatePrompt(QWidget* window, std::shared_ptr<base::TaskGroup> tasks, Options options);
  ~UpdatePrompt() override;
  UpdatePrompt(const UpdatePrompt&) = delete;
  UpdatePrompt& operator=(const UpdatePrompt&) = delete;

  // Starts the one check of this prompt once the window has been shown;
  // later calls do nothing. A newer release is offered in the confirmation
  // dialog; Yes goes on to runAutoUpdate (or opens the release page when
  // not in place).
  void startAutoUpdateCheck();

  // Installs release under the progress dialog, which cannot be closed until
  // the install ends; then quits, or shows "Update failed: <error>". Ignored
  // while an install runs.
  void runAutoUpdate(const updater::ReleaseInfo& release);

  bool Installing() const { return installing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void launchCheck();
  void showConfirm(const updater::ReleaseInfo& release);
  void finishUpdate(const std::optional<base::Error>& failure, bool shuttingDown);
  void showError(const std::string& message);

  QPointer<QWidget> window_;
  std::shared_ptr<base::TaskGroup> tasks_;
  Options options_;
  bool checkStarted_ = false;
  bool installing_ = false;
  QPointer<QWidget> progress_;
};

}  // namespace korvane::updateprompt
