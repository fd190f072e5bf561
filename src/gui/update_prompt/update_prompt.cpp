#include "gui/update_prompt/update_prompt.hpp"

#include <utility>

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include "base/format.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::updateprompt {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A translated text, or the English one while the tables lack the key.
std::string trOr(const char* key, const char* english) {
  std::string text = i18n::Tr(key);
  return text == key ? std::string(english) : text;
}

// Dialogs read in the interface's direction as a whole: buttons and icon
// mirrored for Persian and Arabic.
void setDialogDirection(QWidget* dialog) {
  dialog->setLayoutDirection(i18n::isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

// Shown while the update installs. Neither Esc nor the window's close button
// closes it then: the install goes on either way, and a closed dialog would
// leave the user with a window that quits under them.
class progressDialog final : public QDialog {
 public:
  explicit progressDialog(QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(kProgressDialogName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs(i18n::Tr("update.progress.title")));
    setDialogDirection(this);
    auto* box = new QVBoxLayout(this);
    auto* label = new QLabel(qs(i18n::Tr("update.progress.body")), this);
    label->setWordWrap(true);
    box->addWidget(label);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);  // endless: the install reports no progress
    bar->setTextVisible(false);
    box->addWidget(bar);
    setMinimumWidth(260);
  }

  // Lets the dialog close and closes it.
  void Finish() {
    finished_ = true;
    accept();
  }

  // Esc and the window's close button (QDialog::closeEvent) both end here.
  void reject() override {
    if (finished_) QDialog::reject();
  }

 private:
  bool finished_ = false;
};

}  // namespace

Options OptionsFor(const buildinfo::Settings& settings) {
  Options options;
  options.Check.CurrentVersion = settings.Version;
  options.Check.DefaultRepo = settings.ReleaseRepo;
  options.Check.ReleaseFeed = updater::Feed{settings.ReleaseAPIBase, settings.CAFile};
  options.Install.CAFile = settings.CAFile;
  return options;
}

UpdatePrompt::UpdatePrompt(QWidget* window, std::shared_ptr<base::TaskGroup> tasks, Options options)
    : window_(window), tasks_(std::move(tasks)), options_(std::move(options)) {}

UpdatePrompt::~UpdatePrompt() {
  if (window_) window_->removeEventFilter(this);
  // Nothing would close it any more.
  if (auto* dialog = static_cast<progressDialog*>(progress_.data())) dialog->Finish();
}

void UpdatePrompt::startAutoUpdateCheck() {
  if (checkStarted_) return;
  checkStarted_ = true;
  if (!window_) return;
  // The delay counts from the moment the user sees the window, which opens
  // only after the start-up sign-in check.
  if (window_->isVisible()) {
    launchCheck();
  } else {
    window_->installEventFilter(this);
  }
}

bool UpdatePrompt::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.data() && event->type() == QEvent::Show) {
    window_->removeEventFilter(this);
    launchCheck();
  }
  return QObject::eventFilter(watched, event);
}

void UpdatePrompt::launchCheck() {
  const custom::UIRef<UpdatePrompt> self(this);
  const bool started = tasks_->Go([self, check = options_.Check](const base::Context& ctx) {
    auto release = updater::runAutoUpdateCheck(ctx, check);
    if (!release) return;
    custom::postToUI(self,
                     [release = std::move(*release)](UpdatePrompt& prompt) { prompt.showConfirm(release); });
  });
  if (!started) base::Log("[update] check not started: shutting down");
}

void UpdatePrompt::showConfirm(const updater::ReleaseInfo& release) {
  if (!window_) return;
  const std::string body =
      options_.InPlace
          ? i18n::Tr("update.dialog.body")
          : trOr("update.dialog.body.page", "A new version %s is available\n\nOpen the download page?");
  auto* dialog = new QMessageBox(QMessageBox::Question, qs(i18n::Tr("update.dialog.title")),
                                 qs(i18n::FormatBidi(base::Fmt(body, release.TagName))),
                                 QMessageBox::Yes | QMessageBox::No, window_);
  dialog->setObjectName(kConfirmDialogName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setDefaultButton(QMessageBox::Yes);
  dialog->setEscapeButton(QMessageBox::No);
  setDialogDirection(dialog);
  connect(dialog, &QMessageBox::finished, this, [this, release](int answer) {
    if (answer != QMessageBox::Yes) return;
    if (options_.InPlace) {
      runAutoUpdate(release);
    } else if (options_.OpenURL) {
      options_.OpenURL(release.HTMLURL);
    }
  });
  dialog->open();
}

void UpdatePrompt::runAutoUpdate(const updater::ReleaseInfo& release) {
  if (installing_ || !window_) return;
  auto* dialog = new progressDialog(window_);
  progress_ = dialog;
  installing_ = true;
  dialog->open();

  const custom::UIRef<UpdatePrompt> self(this);
  const bool started = tasks_->Go([self, release, install = options_.Install,
                                   limit = options_.InstallLimit](const base::Context& ctx) {
    auto [applyCtx, cancel] = base::Context::WithTimeout(ctx, limit);
    const auto pid = updater::ApplyUpdate(applyCtx, release, install);
    cancel();
    std::optional<base::Error> failure;
    if (!pid) failure = pid.error();
    const bool shuttingDown = ctx.Done();
    custom::postToUI(
        self, [failure, shuttingDown](UpdatePrompt& prompt) { prompt.finishUpdate(failure, shuttingDown); });
  });
  if (!started) finishUpdate(base::Error("shutting down"), true);
}

void UpdatePrompt::finishUpdate(const std::optional<base::Error>& failure, bool shuttingDown) {
  installing_ = false;
  if (auto* dialog = static_cast<progressDialog*>(progress_.data())) dialog->Finish();
  if (!failure) {
    base::Log("[update] update installed; quitting");
    if (options_.Quit) options_.Quit();
    return;
  }
  base::Log("[update] apply failed: %v", *failure);
  // The program is ending anyway; an error about that would only be noise.
  if (shuttingDown) return;
  showError(i18n::FormatBidiArgs("%s: %s", i18n::Tr("update.error.prefix"), failure->Message()));
}

void UpdatePrompt::showError(const std::string& message) {
  if (!window_) return;
  auto* dialog = new QMessageBox(QMessageBox::Critical, "Korvane", qs(message), QMessageBox::Ok, window_);
  dialog->setObjectName(kErrorDialogName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  setDialogDirection(dialog);
  dialog->open();
}

}  // namespace korvane::updateprompt
