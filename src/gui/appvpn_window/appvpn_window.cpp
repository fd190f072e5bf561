/*
 * Builds a fixed-size window around a text editor and keeps its text in step with an AppListStore.
 * Open loads the text on a task, posts back to the UI thread, fills the editor and only then shows
 * the window; typing goes through onEditorChanged to Save. A program picked from the running list
 * is written into the editor, so it is stored along that same path. animating_ admits one show or
 * hide at a time, enumerating_ and picker_ admit one pick at a time, and savedText_ with edits_
 * tells user edits from loaded text.
 */
#include "gui/appvpn_window/appvpn_window.hpp"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEasingCurve>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "base/tasks.hpp"
#include "gui/custom/button.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/custom/window_system.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/direction.hpp"
#include "utils/command.hpp"

namespace korvane::appvpnwindow {
namespace {

constexpr int kPadding = 12;
constexpr int kEnforceAgainMs = 25;
constexpr int kPickerWidth = 300;
constexpr int kPickerHeight = 210;
constexpr QSize kPickerScrollMin{260, 130};
constexpr QSize kPickerChoiceSize{200, 38};
// Never visible: the list always starts with its first name chosen.
constexpr const char* kChoicePlaceholder = "(Select one)";

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString trText(std::string_view key) { return qs(i18n::Tr(key)); }

custom::Button* addButton(QWidget* parent) {
  auto* b = new custom::Button(trText("ui.appvpn.add"), {}, parent);
  b->SetColors(QColor(64, 249, 155, 255), QColor(92, 250, 171, 255), QColor(0, 0, 0, 255));
  return b;
}

custom::Button* closeButton(QWidget* parent) {
  auto* b = new custom::Button(trText("ui.close"), {}, parent);
  b->SetColors(QColor(255, 90, 90, 255), QColor(255, 114, 114, 255), QColor(255, 255, 255, 255));
  return b;
}

void setDirection(QWidget* w) {
  w->setLayoutDirection(i18n::isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace

applist::CommandRunner StdoutCommandRunner() {
  // The return type is spelled out because the two returns have different types, an error and a
  // string.
  return [](const std::string& name, const std::vector<std::string>& args) -> base::Result<std::string> {
    auto result = utils::RunCommandStdout(name, args);
    // A failed run loses its output and passes on only the error, which pickRunningApp later shows
    // in a dialog.
    if (!result.status) return base::Fail(result.status.error());
    return std::move(result.output);
  };
}

AppVPNWindow::AppVPNWindow(std::shared_ptr<AppListStore> store, std::shared_ptr<base::TaskGroup> tasks,
                           applist::CommandRunner run, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(std::move(store)),
      tasks_(std::move(tasks)),
      run_(run ? std::move(run) : StdoutCommandRunner()) {
  setObjectName(QStringLiteral("appVPNWindow"));
  // The widgets must exist before applyTexts, which writes into them without checking for null.
  buildWidgets();
  applyTexts();
  setFixedSize(kWindowWidth, kWindowHeight);
  // The animation only runs a progress value from 0 to 1. startFade maps it to an alpha range, so
  // the same object serves both showing and hiding.
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  fade_.setEasingCurve(QEasingCurve::InOutQuad);
}

// The animation's handler writes to the overlay, so it is stopped while the members and child
// widgets still exist.
AppVPNWindow::~AppVPNWindow() { fade_.stop(); }

void AppVPNWindow::buildWidgets() {
  auto* content = new QWidget(this);
  auto* box = new QVBoxLayout(content);
  box->setContentsMargins(kPadding, kPadding, kPadding, kPadding);

  title_ = new QLabel(content);
  title_->setObjectName(QStringLiteral("appVPNTitle"));
  titleRow_ = i18nqt::directionalRow(title_);
  box->addLayout(titleRow_);

  editor_ = new QPlainTextEdit(content);
  editor_->setObjectName(QStringLiteral("appVPNEntry"));
  editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Frame and document margin count at top and bottom. With a line spacing of 17, a frame of 1 and
  // a margin of 4, the minimum height is 17 * 12 + 2 * (1 + 4) = 214.
  const int margins = 2 * (editor_->frameWidth() + static_cast<int>(editor_->document()->documentMargin()));
  editor_->setMinimumHeight(editor_->fontMetrics().lineSpacing() * kEditorRows + margins);
  connect(editor_, &QPlainTextEdit::textChanged, this, &AppVPNWindow::onEditorChanged);
  box->addWidget(editor_);
  box->addStretch(1);

  hint_ = new QLabel(content);
  hint_->setObjectName(QStringLiteral("appVPNHint"));
  hint_->setWordWrap(true);
  box->addWidget(hint_);

  addBtn_ = addButton(content);
  addBtn_->setObjectName(QStringLiteral("appVPNAddBtn"));
  closeBtn_ = closeButton(content);
  closeBtn_->setObjectName(QStringLiteral("appVPNCloseBtn"));
  // Both taps come back on the UI thread: the pick starts its own task.
  connect(addBtn_, &custom::pressable::tapped, this, &AppVPNWindow::pickRunningApp);
  connect(closeBtn_, &custom::pressable::tapped, this, &AppVPNWindow::hideAppVPNWindowAnimated);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addBtn_);
  buttons->addStretch(1);
  buttons->addWidget(closeBtn_);
  box->addLayout(buttons);

  // Content and overlay share cell (0, 0), so the overlay covers the content exactly and follows
  // its size.
  auto* stack = new QGridLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(content, 0, 0);
  overlay_ = new FadeLayer(this, 255, /*clicksPass=*/true);
  overlay_->setObjectName(QStringLiteral("appVPNOverlay"));
  stack->addWidget(overlay_, 0, 0);
  overlay_->hide();
  // Siblings are painted in stacking order, so the overlay has to be on top to darken the content.
  overlay_->raise();
}

void AppVPNWindow::applyTexts() {
  setWindowTitle(trText("ui.appvpn.window.title"));
  title_->setText(trText("ui.appvpn.apps"));
  i18nqt::applyDirectionalRow(titleRow_, title_);
  title_->setAlignment(Qt::AlignVCenter | i18nqt::qtAlignForLanguage());
  hint_->setText(trText("ui.appvpn.hint"));
  i18nqt::applyDirectionalLabel(hint_);
  editor_->setPlaceholderText(trText("ui.appvpn.placeholder"));
  addBtn_->SetText(trText("ui.appvpn.add"));
  closeBtn_->SetText(trText("ui.close"));
  // The constructor gets here with no picker. An open one is relabelled in place and keeps its
  // current choice; a message dialog keeps the text it was opened with.
  if (picker_) {
    if (pickerCaption_) pickerCaption_->setText(trText("ui.appvpn.running.foreground"));
    if (pickerAdd_) pickerAdd_->SetText(trText("ui.appvpn.add"));
    if (pickerClose_) pickerClose_->SetText(trText("ui.close"));
  }
}

void AppVPNWindow::RetranslateUi() {
  applyTexts();
  enforceAppVPNWindowSize();
}

void AppVPNWindow::onEditorChanged() {
  const QString text = editor_->toPlainText();
  // textChanged also fires for text set by setLoadedText and for changes that leave the plain text
  // the same. Neither needs to be saved again or counted as an edit.
  if (text == savedText_) return;
  savedText_ = text;
  ++edits_;
  store_->Save(text.toStdString());
}

void AppVPNWindow::Open() {
  const custom::UIRef<AppVPNWindow> self(this);
  // Remembers the edit count before the read is queued. If it is 3 now and 4 when the text
  // arrives, the user has typed meanwhile and the loaded text is dropped.
  const unsigned editsAtOpen = edits_;
  store_->Load([self, editsAtOpen](const std::string& text) {
    custom::postToUI(self, [text, editsAtOpen](AppVPNWindow& w) {
      w.setLoadedText(text, editsAtOpen);
      // The window is shown even when the loaded text was dropped, and never before the read has
      // finished.
      w.showAppVPNWindowAnimated();
    });
  });
}

void AppVPNWindow::setLoadedText(const std::string& text, unsigned editsAtOpen) {
  // An edit made while the text was read is newer than what was read.
  if (edits_ != editsAtOpen) return;
  const QString loaded = qs(text);
  // Set before setPlainText, whose textChanged signal runs onEditorChanged at once; with the old
  // value there, the loaded text would be saved back as if typed.
  savedText_ = loaded;
  // setPlainText resets the cursor and the undo history, so an editor that already holds this text
  // is left alone.
  if (editor_->toPlainText() != loaded) editor_->setPlainText(loaded);
}

void AppVPNWindow::centre() {
  // Where the window system does not let a program place its windows, the position is left to it.
  if (!custom::CanPlaceWindows()) return;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Half the window's size is taken off the centre of the area free of panels. At 420 x 440 the
  // corner lies 210 left of and 220 above that point.
  move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void AppVPNWindow::startFade(int from, int to, int ms) {
  fade_.stop();
  // Drops the previous fade's handler. Otherwise each fade would add one more, and handlers with
  // different from and to values would all write the alpha.
  fade_.disconnect(this);
  overlay_->SetAlpha(from);
  overlay_->show();
  overlay_->raise();
  fade_.setDuration(ms);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant& v) {
    const double x = v.toDouble();
    // Showing goes from 170 to 0, so progress 0.5 gives 85; hiding goes from 0 to 150 and gives 75
    // there.
    overlay_->SetAlpha(static_cast<int>(from + (to - from) * x));
  });
  fade_.start();
}

void AppVPNWindow::showAppVPNWindowAnimated() {
  if (animating_) return;
  animating_ = true;
  // The size is fixed before centre, which computes the position from width and height.
  enforceAppVPNWindowSize();
  centre();
  // show does not restore a minimised window, so that flag is cleared here and the other state
  // flags are kept.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  startFade(kShowAlpha, 0, kShowFadeMs);
  // This timer, not the animation's end, closes the sequence. It fires 5 ms after the fade's 120
  // ms, sets the final state whatever the last step was, and lets the next show or hide in.
  QTimer::singleShot(kShowEndMs, this, [this] {
    fade_.stop();
    overlay_->hide();
    overlay_->SetAlpha(0);
    animating_ = false;
  });
}

void AppVPNWindow::hideAppVPNWindowAnimated() {
  if (animating_ || !isVisible()) return;
  animating_ = true;
  startFade(0, kHideAlpha, kHideFadeMs);
  QTimer::singleShot(kHideEndMs, this, [this] {
    fade_.stop();
    // The window goes before the overlay does, so the content is not seen at full brightness for a
    // moment at the end.
    hide();
    overlay_->hide();
    overlay_->SetAlpha(0);
    animating_ = false;
  });
}

void AppVPNWindow::enforceAppVPNWindowSize() {
  setFixedSize(kWindowWidth, kWindowHeight);
  update();
  // With this as the context object, the second pass is dropped if the window is destroyed within
  // the delay.
  QTimer::singleShot(kEnforceAgainMs, this, [this] {
    setFixedSize(kWindowWidth, kWindowHeight);
    update();
  });
}

void AppVPNWindow::closeEvent(QCloseEvent* event) {
  // An accepted close would hide the window at once; ignoring it leaves the hiding to the fade.
  event->ignore();
  hideAppVPNWindowAnimated();
}

void AppVPNWindow::pickRunningApp() {
  // enumerating_ covers the time from the tap until the list arrives, and picker_ the time after
  // that. Together they keep a second tap from opening a second picker.
  if (enumerating_ || picker_) return;
  enumerating_ = true;
  const custom::UIRef<AppVPNWindow> self(this);
  // The runner is copied into the task, so the work off the UI thread reads no member of the
  // window.
  const bool started = tasks_->Go([self, run = run_](const base::Context&) {
    auto listed = applist::listRunningAppsLinuxWith(run);
    custom::postToUI(self, [listed = std::move(listed)](AppVPNWindow& w) {
      // Cleared on the UI thread before any of the three outcomes, so an error or an empty list
      // allows another try.
      w.enumerating_ = false;
      if (!listed) {
        w.showPickerMessage(true, qs(listed.error().Message()));
      } else if (listed->Foreground.empty()) {
        w.showPickerMessage(false, trText("dialog.appvpn.no_running_apps"));
      } else {
        w.showPicker(listed->Foreground);
      }
    });
  });
  // A group that refuses the task will never post the result back, so the flag has to be cleared
  // here or the button would stay dead.
  if (!started) enumerating_ = false;
}

void AppVPNWindow::showPickerMessage(bool error, const QString& text) {
  auto* dialog = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, "Korvane", text,
                                 QMessageBox::Ok, this);
  dialog->setObjectName(error ? kPickerErrorName : kPickerEmptyName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  setDirection(dialog);
  // open returns at once and blocks only this window, unlike exec, which would run a nested event
  // loop. The dialog deletes itself when closed.
  dialog->open();
}

void AppVPNWindow::showPicker(const std::vector<std::string>& names) {
  auto* dialog = new QDialog(this, Qt::Dialog);
  dialog->setObjectName(kPickerName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  // Left-to-right like the window: its rows keep their order in every
  // language.
  dialog->setFixedSize(kPickerWidth, kPickerHeight);

  auto* scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumSize(kPickerScrollMin);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  auto* column = new QVBoxLayout(inner);
  auto* caption = new QLabel(trText("ui.appvpn.running.foreground"), inner);
  caption->setAlignment(Qt::AlignCenter);
  column->addWidget(caption);
  auto* choice = new QComboBox(inner);
  choice->setObjectName(QStringLiteral("runningAppChoice"));
  choice->setFixedSize(kPickerChoiceSize);
  choice->setPlaceholderText(QString::fromLatin1(kChoicePlaceholder));
  for (const auto& name : names) choice->addItem(qs(name));
  choice->setCurrentIndex(0);
  // names must not be empty; pickRunningApp sends an empty list to the message dialog instead. The
  // first name is stored by hand because the signal is connected only after the index was set.
  pickerPick_ = qs(names.front());
  connect(choice, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (!text.trimmed().isEmpty()) pickerPick_ = text;
  });
  column->addWidget(choice, 0, Qt::AlignHCenter);
  column->addStretch(1);
  scroll->setWidget(inner);

  auto* close = closeButton(dialog);
  auto* add = addButton(dialog);
  connect(close, &custom::pressable::tapped, dialog, &QDialog::close);
  connect(add, &custom::pressable::tapped, this, [this] {
    if (!pickerPick_.isEmpty()) {
      // Setting the text fires textChanged, so onEditorChanged stores the new list and hands it to
      // the engine. If the program is already listed and the text is already one entry per line,
      // nothing changes and no save follows.
      editor_->setPlainText(
          qs(applist::appendAppPath(editor_->toPlainText().toStdString(), pickerPick_.toStdString())));
    }
    if (picker_) picker_->close();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(close);
  buttons->addStretch(1);
  buttons->addWidget(add);

  auto* box = new QVBoxLayout(dialog);
  box->addWidget(scroll, 1);
  box->addLayout(buttons);

  picker_ = dialog;
  pickerCaption_ = caption;
  pickerChoice_ = choice;
  pickerAdd_ = add;
  pickerClose_ = close;
  // The dialog is deleted some time after it finishes, and the QPointers would become null only
  // then. Clearing them here makes Picker() null at once and lets the next pick start.
  connect(dialog, &QDialog::finished, this, [this] {
    picker_ = nullptr;
    pickerCaption_ = nullptr;
    pickerChoice_ = nullptr;
    pickerAdd_ = nullptr;
    pickerClose_ = nullptr;
  });
  dialog->open();
}

}  // namespace korvane::appvpnwindow
