// The App VPN manager: a small window of its own in which the user keeps the
// programs that go through the tunnel, one per line, and picks more from the
// programs running now. Every edit is stored and handed to the engine through
// an AppListStore. The window is created once and then only hidden and
// shown, never destroyed by closing it.
//
// UI thread only, unless said otherwise. The window never waits on the
// store, the engine or "ps": those run on tasks of the group it is given,
// which must be closed before the store's callbacks' targets go away.
#pragma once

#include <memory>
#include <string>

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "gui/custom/fade_layer.hpp"

#include "gui/applist/applist.hpp"
#include "gui/appvpn_window/app_list_store.hpp"

class QComboBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;

namespace korvane::custom {
class Button;
}

namespace korvane::appvpnwindow {

inline constexpr int kWindowWidth = 420;
inline constexpr int kWindowHeight = 440;
inline constexpr int kShowFadeMs = 120;  // overlay from alpha 170 to 0
inline constexpr int kShowEndMs = 125;
inline constexpr int kHideFadeMs = 110;  // overlay from 0 to alpha 150, then hidden
inline constexpr int kHideEndMs = 115;
inline constexpr int kShowAlpha = 170;
inline constexpr int kHideAlpha = 150;
inline constexpr int kEditorRows = 12;

// Object names, for tests and assistive tools: the picker and the two
// dialogs the picker may show instead, all children of the window while open.
inline constexpr const char* kPickerName = "runningAppDialog";
inline constexpr const char* kPickerErrorName = "runningAppErrorDialog";
inline constexpr const char* kPickerEmptyName = "runningAppEmptyDialog";

// Runs a program and returns its standard output only (utils::RunCommandStdout).
applist::CommandRunner StdoutCommandRunner();

using FadeLayer = custom::FadeLayer;

class AppVPNWindow : public QWidget {
 public:
  // store: where the text is read from and saved to. tasks: where "ps" and
  // the enumeration run. run: the program runner for "ps"; empty means
  // StdoutCommandRunner(). Built hidden in the current language; the editor
  // is filled by the first Open.
  AppVPNWindow(std::shared_ptr<AppListStore> store, std::shared_ptr<base::TaskGroup> tasks,
               applist::CommandRunner run = {}, QWidget* parent = nullptr);
  ~AppVPNWindow() override;

  // The dashboard's App VPN button: reloads the editor from "appvpn.apps"
  // (on a task; an edit made meanwhile wins) and then shows the window
  // animated.
  void Open();

  // Centres, shows and focuses the window and fades the overlay in from
  // black; ignored while a show or hide runs.
  void showAppVPNWindowAnimated();
  // Darkens the overlay, then hides the window; ignored while a show or
  // hide runs or when the window is hidden already.
  void hideAppVPNWindowAnimated();
  // 420 x 440, fixed; once more 25 ms later (a window manager may resize
  // while the window maps).
  void enforceAppVPNWindowSize();
  // Lists the running programs on a task, then shows the picker over this
  // window, or the error ("list running apps: ...") or the "No running apps
  // found." information. Ignored while an enumeration runs or the picker is
  // open.
  void pickRunningApp();

  // Re-labels the window (and the open picker) in the current language and
  // mirrors the title row and the hint in place; the editor keeps its text.
  void RetranslateUi();

  bool Animating() const { return animating_; }
  QPlainTextEdit* Editor() const { return editor_; }
  QLabel* Title() const { return title_; }
  QHBoxLayout* TitleRow() const { return titleRow_; }
  QLabel* Hint() const { return hint_; }
  custom::Button* AddButton() const { return addBtn_; }
  custom::Button* CloseButton() const { return closeBtn_; }
  FadeLayer* Overlay() const { return overlay_; }
  // The open picker and its parts; null while it is closed.
  QDialog* Picker() const { return picker_; }
  QLabel* PickerCaption() const { return pickerCaption_; }
  QComboBox* PickerChoice() const { return pickerChoice_; }
  custom::Button* PickerAddButton() const { return pickerAdd_; }
  custom::Button* PickerCloseButton() const { return pickerClose_; }

 protected:
  // The window manager's close only hides the window.
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildWidgets();
  void applyTexts();
  void onEditorChanged();
  void setLoadedText(const std::string& text, unsigned editsAtOpen);
  void showPicker(const std::vector<std::string>& names);
  void showPickerMessage(bool error, const QString& text);
  void centre();
  void startFade(int from, int to, int ms);

  std::shared_ptr<AppListStore> store_;
  std::shared_ptr<base::TaskGroup> tasks_;
  applist::CommandRunner run_;

  QLabel* title_ = nullptr;
  QHBoxLayout* titleRow_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;
  QLabel* hint_ = nullptr;
  custom::Button* addBtn_ = nullptr;
  custom::Button* closeBtn_ = nullptr;
  FadeLayer* overlay_ = nullptr;
  QVariantAnimation fade_;
  bool animating_ = false;

  QString savedText_;   // the editor's text as last handed to the store
  unsigned edits_ = 0;  // changes made in the editor, to drop a stale load
  bool enumerating_ = false;
  QString pickerPick_;  // the picker's current choice
  QPointer<QDialog> picker_;
  QPointer<QLabel> pickerCaption_;
  QPointer<QComboBox> pickerChoice_;
  QPointer<custom::Button> pickerAdd_;
  QPointer<custom::Button> pickerClose_;
};

}  // namespace korvane::appvpnwindow
