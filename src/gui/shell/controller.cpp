#include "gui/shell/controller.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "base/log.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/shell/display.hpp"
#include "gui/shell/resources.hpp"
#include "single/single.hpp"

namespace korvane::shell {

namespace {

// A translated text, or the English one while the tables lack the key.
QString trOr(const char* key, const char* english) {
  const std::string text = i18n::Tr(key);
  return QString::fromStdString(text == key ? std::string(english) : text);
}

constexpr int kFirstFrameWaitMs = 1000;

// QApplication keeps references to these for its whole life.
int qtArgc = 1;
char qtArg0[] = "korvane";
char* qtArgv[] = {qtArg0, nullptr};

// Stands in for a page until its builder is given.
QWidget* placeholderPage(const QPixmap& logo) {
  auto* page = new QWidget();
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(24, 48, 24, 48);
  auto* image = new QLabel(page);
  if (!logo.isNull()) image->setPixmap(logo.scaledToWidth(160, Qt::SmoothTransformation));
  image->setAlignment(Qt::AlignCenter);
  box->addWidget(image);
  box->addStretch(1);
  return page;
}

// Calls back once, after the first exposure of the window it watches has been
// handled: Qt draws and sends a widget window's frame while it handles the
// expose event, so a zero timer posted then runs after the frame is out.
class FirstFrameWatch : public QObject {
 public:
  FirstFrameWatch(QWindow* window, std::function<void()> done) : QObject(window), done_(std::move(done)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        auto done = std::move(done_);
        deleteLater();
        done();
      });
    }
    return false;
  }

 private:
  std::function<void()> done_;
};

}  // namespace

// Hands the listener's "show" to the UI thread while the controller lives:
// the listener's tasks are not joined, so they may call after Cleanup.
struct CommonGUI::ShowRelay {
  std::mutex mu;
  custom::UIRef<QObject> receiver;  // taken on the UI thread
  bool attached = false;            // false once the controller stops
  std::function<void(const std::string& activationToken)> show;

  void Post(const single::ShowRequest& request) {
    std::lock_guard lock(mu);
    if (attached) {
      custom::postToUI(receiver, [show = show, token = request.activationToken](QObject&) { show(token); });
    }
  }
  void Detach() {
    std::lock_guard lock(mu);
    attached = false;
  }
};

std::unique_ptr<CommonGUI> CommonGUI::New(bool diagnostic, buildinfo::Settings settings) {
  return std::unique_ptr<CommonGUI>(new CommonGUI(diagnostic, std::move(settings)));
}

CommonGUI::CommonGUI(bool diagnostic, buildinfo::Settings settings)
    : settings_(std::move(settings)),
      diagnosticMode_(diagnostic),
      // Before every other member: pixmaps and widgets need the application.
      app_(QApplication::instance() ? nullptr : std::make_unique<QApplication>(qtArgc, qtArgv)) {
  for (const std::string& note : buildinfo::DevelopmentOverrideNotes()) {
    base::Log("[startup] development override: %s", note);
  }
  QCoreApplication::setApplicationName(QString::fromStdString(settings_.AppID));
  QGuiApplication::setDesktopFileName(QString::fromStdString(settings_.AppID));
  // Hidden in the tray, closing a dialog must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  // Registers the faces the sign-in page draws with; the other built-in
  // faces are registered by name where they are first used.
  custom::ApplyTheme(qApp, custom::NewDarkThemeWithScale(1.0f));

  window_ = std::make_unique<MainWindow>();
  windowRef_ = custom::UIRef<MainWindow>(window_.get());

  tray_ = std::make_unique<Tray>([this](const std::string& id) { onTrayAction(id); });
  tray_->SetMenu(StandardTrayMenu({}, true, false, false));

  showRelay_ = std::make_shared<ShowRelay>();
  showRelay_->receiver = custom::UIRef<QObject>(window_.get());
  showRelay_->attached = true;
  showRelay_->show = [window = QPointer<MainWindow>(window_.get())](const std::string& activationToken) {
    base::Log("[single instance] show requested%s",
              activationToken.empty() ? "" : " with an activation token");
    if (window) window->ShowAndRaise(activationToken);
  };
}

CommonGUI::~CommonGUI() {
  showRelay_->Detach();
  if (listener_) listener_->Close();
  if (trayDialog_) delete trayDialog_;
  tray_.reset();
  window_.reset();
  app_.reset();
}

void CommonGUI::SetPageBuilder(std::function<void(CommonGUI&)> build) { buildPages_ = std::move(build); }
void CommonGUI::SetBeforeShow(std::function<void(CommonGUI&)> step) { beforeShow_ = std::move(step); }
void CommonGUI::SetAfterFirstFrame(std::function<void(CommonGUI&)> step) {
  afterFirstFrame_ = std::move(step);
}
void CommonGUI::AddCleanupStep(std::function<void()> step) { cleanupSteps_.push_back(std::move(step)); }
void CommonGUI::SetTrayActionHandler(Tray::ActionHandler handler) { trayActions_ = std::move(handler); }

void CommonGUI::Run() {
  listener_ = single::StartListener(
      settings_.SingleInstanceID,
      [relay = showRelay_](const single::ShowRequest& request) { relay->Post(request); });

  if (buildPages_) {
    buildPages_(*this);
  } else {
    for (Page page : {Page::Login, Page::Main, Page::Register, Page::Pricing}) {
      window_->SetPage(page, placeholderPage(Logo()));
    }
  }
  window_->ShowOnly(Page::Login);

  if (beforeShow_) beforeShow_(*this);
  window_->SetCloseHandler([this] { onCloseRequested(); });

  if (!isShuttingDown()) {
    window_->show();
    watchFirstFrame();
    QApplication::exec();
  }
  Cleanup();
}

void CommonGUI::watchFirstFrame() {
  auto run = [this] {
    if (std::exchange(firstFrameDone_, true)) return;
    if (isShuttingDown()) return;
    // Registering with a tray host takes its own bus connection and calls.
    tray_->Start();
    setWindowIcons();
    if (auto step = std::exchange(afterFirstFrame_, {})) step(*this);
  };
  QWindow* handle = window_->windowHandle();
  if (!handle || handle->isExposed()) {
    QTimer::singleShot(0, window_.get(), run);
    return;
  }
  new FirstFrameWatch(handle, run);
  // A window that is never exposed (hidden at once, a display that draws
  // nothing) must not hold the step back for good.
  QTimer::singleShot(kFirstFrameWaitMs, window_.get(), run);
}

namespace {

QPixmap loadLogo(std::string_view path) {
  auto logo = LoadPixmap(path);
  if (logo) return *logo;
  base::Log("[WARN] failed to load logo: %v", logo.error());
  return {};
}

}  // namespace

const QPixmap& CommonGUI::Logo() {
  if (!logo_) logo_ = loadLogo("img/inAppLogo.png");
  return *logo_;
}

const QPixmap& CommonGUI::SignInLogo() {
  if (!signInLogo_) signInLogo_ = loadLogo("img/inAppLogo-96.png");
  return *signInLogo_;
}

// The window manager takes the icon whenever it is set; decoding it and
// sending its pixels need not delay the first frame.
void CommonGUI::setWindowIcons() {
  // app.png holds the pixels of app.ico's first (256 px) image, the one Qt
  // reads of it, and decodes without the ICO plugin.
  auto icon = LoadPixmap("img/app.png");
  if (!icon) icon = LoadPixmap("img/app.ico");
  if (!icon) {
    base::Log("[WARN] failed to load app icon: %v", icon.error());
    return;
  }
  QApplication::setWindowIcon(QIcon(*icon));
  window_->setWindowIcon(QIcon(*icon));
}

void CommonGUI::Cleanup() {
  std::lock_guard cleaning(cleanupMu_);
  if (cleanedUp_) return;
  {
    std::lock_guard lock(stateMu_);
    shuttingDown_ = true;
  }
  showRelay_->Detach();
  if (listener_) listener_->Close();
  for (auto& step : cleanupSteps_) {
    try {
      if (step) step();
    } catch (const std::exception& e) {
      base::Log("[cleanup incomplete] %s", std::string(e.what()));
    }
  }
  if (QThread::currentThread() == qApp->thread()) {
    stopUI();
  } else {
    custom::postToUI(windowRef_, [this](MainWindow&) { stopUI(); });
  }
  cleanedUp_ = true;
  base::Log("[shutdown] cleanup done");
}

void CommonGUI::stopUI() { tray_->Stop(); }

bool CommonGUI::isShuttingDown() const {
  std::lock_guard lock(stateMu_);
  return shuttingDown_;
}

void CommonGUI::showMainFromSession() {
  window_->ShowOnly(Page::Main);
  window_->setFixedSize(kWindowWidth, kWindowHeight);
}

void CommonGUI::setWindowSize(int width, int height) {
  if (window_) window_->setWindowSize(width, height);
}

void CommonGUI::ShowMainWindow() { window_->ShowAndRaise(); }

void CommonGUI::Close() { window_->close(); }

void CommonGUI::Quit() {
  // exit(), not quit(): quit() first closes every window and gives up when
  // one refuses, and the close button's handler refuses by design.
  custom::postToUI([] { QCoreApplication::exit(0); });
}

bool CommonGUI::trayCanRestoreWindow() const { return tray_->CanRestoreWindow(); }

void CommonGUI::onCloseRequested() {
  if (trayCanRestoreWindow()) {
    window_->hide();
    return;
  }
  base::Log("tray unavailable; keeping the main window visible");
  if (trayDialog_) {
    trayDialog_->raise();
    trayDialog_->activateWindow();
    return;
  }
  auto* dialog = new QMessageBox(QMessageBox::Information, "Korvane",
                                 trOr("dialog.tray_unavailable.body",
                                      "The system tray is not available yet. Keep Korvane open and try again "
                                      "when the tray is available."),
                                 QMessageBox::NoButton, window_.get());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* keep =
      dialog->addButton(trOr("dialog.tray_unavailable.keep", "Keep Open"), QMessageBox::RejectRole);
  QPushButton* quit =
      dialog->addButton(QString::fromStdString(i18n::Tr("tray.quit")), QMessageBox::DestructiveRole);
  dialog->setDefaultButton(keep);
  dialog->setEscapeButton(keep);
  QObject::connect(quit, &QPushButton::clicked, dialog, [this] { Quit(); });
  trayDialog_ = dialog;
  dialog->open();
}

void CommonGUI::onTrayAction(const std::string& id) {
  if (id == kTrayShow) {
    ShowMainWindow();
  } else if (id == kTrayQuit) {
    Quit();
  } else if (trayActions_) {
    trayActions_(id);
  }
}

entry::ControllerFactory NewControllerFactory(entry::ControllerFactory make) {
  return [make = std::move(make)](bool diagnostic) -> std::unique_ptr<entry::Controller> {
    if (!displayAvailable([](const char* name) { return std::getenv(name); })) {
      // On standard error even with a log file: the user starting it reads it there.
      std::fprintf(stderr, "%s\n", kNoDisplayMessage);
      std::fflush(nullptr);
      // No window system: nothing of the client has started yet.
      std::exit(1);
    }
    if (make) return make(diagnostic);
    return CommonGUI::New(diagnostic);
  };
}

}  // namespace korvane::shell
