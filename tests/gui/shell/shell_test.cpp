/*
 * Tests the desktop shell: tray detection over D-Bus, the display check, embedded resources, page
 * fades and the controller's life from start to cleanup. The bus tests put a private session bus
 * in place before the code under test looks for a tray, so the machine's own tray has no
 * influence. Asynchronous results are awaited by running the Qt event loop with a limit. The tests
 * that run the whole GUI add a guard timer, which ends a run that would otherwise hang.
 */
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "assets/assets.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/shell/controller.hpp"
#include "gui/shell/display.hpp"
#include "gui/shell/resources.hpp"
#include "gui/shell/status_notifier.hpp"
#include "gui/shell/window.hpp"
#include "support/account_keyring.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace korvane::shell {
namespace {

TEST(StatusNotifierItems, AnEntryIsOursWhenItsBusNameBelongsToOurProcess) {
  const qint64 us = 4242;
  // Stands in for the bus's table of owners. The two well-known names are crossed on purpose: the
  // one containing 4242 belongs to process 77, and the one containing 55 belongs to us.
  const std::map<QString, qint64> owners{{":1.7", us},
                                         {":1.9", 77},
                                         {"org.kde.StatusNotifierItem-4242-1", 77},
                                         {"org.kde.StatusNotifierItem-55-1", us}};
  // A name missing from the table gives no value, as ":1.404" does below, and then counts as not
  // ours.
  const BusNamePid pidOf = [&](const QString& name) -> std::optional<qint64> {
    auto it = owners.find(name);
    return it == owners.end() ? std::nullopt : std::optional<qint64>(it->second);
  };
  const struct {
    QStringList items;
    bool ours;
  } cases[] = {
      {{":1.9/StatusNotifierItem", ":1.7/StatusNotifierItem"}, true},  // what Qt registers
      {{":1.7"}, true},                                                // a bare bus name
      {{":1.7/org/ayatana/NotificationItem/korvane"}, true},           // a deeper path
      {{"org.kde.StatusNotifierItem-55-1"}, true},                     // a well-known name we own
      // The name built from our pid, owned by another process, is not ours.
      {{"org.kde.StatusNotifierItem-4242-1/StatusNotifierItem"}, false},
      {{":1.9/StatusNotifierItem", ":1.404/StatusNotifierItem"}, false},  // unknown to the bus
      {{"", "/StatusNotifierItem"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusNotifierItemsContain(c.items, us, pidOf), c.ours) << c.items.join(",").toStdString();
  }
}

TEST(StatusNotifierItems, NoWatcherOnTheBusMeansNoTray) {
  testsupport::PrivateKeyring bus(testsupport::PrivateKeyring::Mode::BusOnly);
  ASSERT_FALSE(bus.Address().empty()) << bus.Error();
  testsupport::ScopedSessionBus session(bus.Address());
  QObject context;
  std::optional<bool> registered;
  askStatusNotifierHostRegistered(&context, [&](bool r) { registered = r; });
  // The answer comes through a callback, so the event loop has to run until it has been called.
  QTRY_VERIFY(registered.has_value());
  EXPECT_FALSE(*registered);
  EXPECT_FALSE(hasRegisteredStatusNotifierItem(QCoreApplication::applicationPid()));
}

// A tray host's watcher on a bus connection and a thread of its own that
// holds every question until the test answers them.
class HeldWatcher : public QDBusVirtualObject {
 public:
  // The object moves to its own thread before it is registered, so bus calls are handled there
  // even while the test's thread is blocked or not running its loop. If the service name cannot be
  // taken, the object is not registered and Registered() stays false.
  explicit HeldWatcher(const std::string& address)
      : bus_(QDBusConnection::connectToBus(QString::fromStdString(address), "held-watcher")) {
    thread_.start();
    moveToThread(&thread_);
    registered_ = bus_.registerService(kWatcherService) &&
                  bus_.registerVirtualObject("/StatusNotifierWatcher", this);
  }
  // The object leaves the bus before its thread is stopped, and wait() returns only once that
  // thread has ended. No handler can then still be using the members when they are destroyed.
  ~HeldWatcher() override {
    bus_.unregisterObject("/StatusNotifierWatcher");
    QDBusConnection::disconnectFromBus("held-watcher");
    thread_.quit();
    thread_.wait();
  }
  bool Registered() const { return registered_; }
  int Asked() {
    // handleMessage runs on the watcher's thread and the test on another, so the counter and the
    // held messages are touched only under the lock.
    std::lock_guard lock(mu_);
    return asked_;
  }
  void Answer(bool hostRegistered) {
    std::lock_guard lock(mu_);
    // The value is wrapped in a QDBusVariant because a property read through
    // org.freedesktop.DBus.Properties returns a variant, not a bare boolean.
    for (const auto& question : held_) bus_.send(question.createReply(QVariant::fromValue(QDBusVariant(hostRegistered))));
    // Emptying the list keeps a later call from replying twice to the same question.
    held_.clear();
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    std::lock_guard lock(mu_);
    ++asked_;
    // This tells Qt that the reply will be sent later by Answer. Returning true marks the message
    // as handled; false would send the caller an error at once.
    message.setDelayedReply(true);
    held_.push_back(message);
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

 private:
  QDBusConnection bus_;
  QThread thread_;
  bool registered_ = false;
  std::mutex mu_;
  int asked_ = 0;
  std::vector<QDBusMessage> held_;
};

TEST(StatusNotifierItems, TheTrayHostIsAskedForWithoutWaitingForItsAnswer) {
  testsupport::PrivateKeyring bus(testsupport::PrivateKeyring::Mode::BusOnly);
  ASSERT_FALSE(bus.Address().empty()) << bus.Error();
  testsupport::ScopedSessionBus session(bus.Address());
  HeldWatcher watcher(bus.Address());
  ASSERT_TRUE(watcher.Registered());
  QObject context;

  std::optional<bool> registered;
  // The 30 s limit is far longer than the test needs, so the answer seen below comes from the
  // watcher and not from a timeout.
  askStatusNotifierHostRegistered(&context, [&](bool r) { registered = r; }, std::chrono::seconds(30));
  EXPECT_FALSE(registered.has_value()) << "the question waited for its answer";
  // The question has to reach the watcher first. If Answer ran earlier it would find nothing to
  // reply to, and the question would stay held.
  QTRY_COMPARE(watcher.Asked(), 1);
  watcher.Answer(true);
  QTRY_VERIFY(registered.has_value());
  EXPECT_TRUE(*registered);

  // No answer within the limit is no host.
  std::optional<bool> late;
  // Nobody answers this question, so only the limit of 200 ms can bring the callback.
  askStatusNotifierHostRegistered(&context, [&](bool r) { late = r; }, std::chrono::milliseconds(200));
  QTRY_VERIFY(late.has_value());
  EXPECT_FALSE(*late);
  // The count of 2 shows that the second question did arrive, so the false above is not due to a
  // missing watcher.
  EXPECT_EQ(watcher.Asked(), 2);
}

// The environment is passed in as a lookup function, so the cases do not depend on the variables
// of the test process. In a list such as "wayland;offscreen" one usable platform is enough, while
// xcb without a DISPLAY is not.
TEST(Display, FoundOnlyWhereQtCanConnect) {
  const struct {
    std::map<std::string, std::string> env;
    bool available;
  } cases[] = {
      {{}, false},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland;offscreen"}}, true},
      {{{"DISPLAY", ":9876"}}, false},  // no server there
      {{{"QT_QPA_PLATFORM", "xcb"}}, false},
      {{{"WAYLAND_DISPLAY", "wayland-none"}, {"XDG_RUNTIME_DIR", "/nonexistent"}}, false},
  };
  for (const auto& c : cases) {
    const GetEnv env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      // The pointer refers to a string inside c.env, which outlives the call made in this
      // iteration.
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(displayAvailable(env), c.available) << c.env.size();
  }
}

TEST(Resources, NamedByTheRequestedPath) {
  auto alias = GetResource("img/vpn-off.png");
  ASSERT_TRUE(alias) << alias.error().Message();
  EXPECT_EQ(alias->Name, "img/vpn-off.png");
  auto bytes = assets::GetAsset("img/vpn-proxy.png");
  ASSERT_TRUE(bytes);
  // The two paths share one image: vpn-off.png delivers the bytes of vpn-proxy.png, but the
  // resource keeps the name that was asked for.
  EXPECT_EQ(alias->Content, QByteArray(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  EXPECT_TRUE(LoadPixmap("img/trayConnected.png"));

  // Names are case-sensitive: img/app.png exists, img/APP.png does not.
  auto missing = GetResource("img/APP.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "asset not found: img/APP.png");
}

// Left to guess the format, Qt loads every image format plugin to ask it.
TEST(Resources, PNGsDecodeWithoutLoadingImagePlugins) {
  ASSERT_TRUE(LoadPixmap("img/app.png"));
  ASSERT_TRUE(LoadPixmap("img/inAppLogo.png"));
  // The maps file lists every library mapped into this process, so a plugin loaded by an earlier
  // test would be found as well. The ICO test below has to stay after this one, since Qt reads
  // that format through a plugin.
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_EQ(mapped.find("/imageformats/"), std::string::npos);
}

// The window icon comes from app.png: the image Qt reads of app.ico.
TEST(Resources, AppPNGIsTheImageOfAppICO) {
  auto png = LoadPixmap("img/app.png");
  auto ico = LoadPixmap("img/app.ico");
  ASSERT_TRUE(png);
  ASSERT_TRUE(ico);
  // Images in different pixel formats do not compare equal, so both are converted to one format
  // and only the pixels decide.
  EXPECT_EQ(png->toImage().convertToFormat(QImage::Format_ARGB32),
            ico->toImage().convertToFormat(QImage::Format_ARGB32));
}

// The sign-in pages show this one without decoding and scaling the logo.
TEST(Resources, TheSignInLogoIsTheLogoScaledToFitNinetySixPixels) {
  auto logo = LoadPixmap("img/inAppLogo.png");
  auto small = LoadPixmap("img/inAppLogo-96.png");
  ASSERT_TRUE(logo);
  ASSERT_TRUE(small);
  // The small image must match pixel for pixel, so it has to be made again with this same scaling
  // whenever the logo changes. Keeping the aspect ratio means that a logo of 192 by 96 would
  // become 96 by 48.
  EXPECT_EQ(small->toImage(), logo->scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());
}

TEST(Resources, FailuresAreLoggedAndNothingOpens) {
  testsupport::LogCapture log;
  // A failed load still returns a label, so callers need no null check. It has no parent here,
  // hence the unique_ptr.
  std::unique_ptr<QLabel> image(loadImage("img/none.png"));
  EXPECT_NE(image, nullptr);
  EXPECT_TRUE(log.Contains("failed to load image img/none.png: asset not found: img/none.png"));
  // The space in the host name makes this URL invalid. It carries an order value in its query so
  // that the last check can prove that rejected links are not logged in full.
  openURL("https://exa mple.test/pay?order=secret-order");
  openURL("no scheme at all");
  EXPECT_EQ(log.Count("invalid url:"), 2u);
  for (const auto& line : log.Lines()) EXPECT_EQ(line.find("secret-order"), std::string::npos) << line;
}

// A valid link goes to the desktop's handler (a recording xdg-open on a
// private PATH) as one argument, and only then.
TEST(Resources, AValidLinkGoesToTheDesktopHandlerOnce) {
  testsupport::TempDir dir;
  const auto seen = dir / "seen";
  // The script appends each argument on a line of its own. A single line in the file therefore
  // means one launch with one argument; a link split at "&" or opened twice would leave something
  // else.
  dir.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + seen.string() + "'\n");
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  // The old value is copied because setenv may invalidate the pointer that getenv returned. The
  // temporary folder then comes first in PATH, so its script is found before an installed
  // xdg-open.
  const char* oldPath = std::getenv("PATH");
  const std::string keep = oldPath ? oldPath : "";
  ::setenv("PATH", (dir.Path().string() + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_TRUE(openURL("https://pay.example/checkout?plan=basic&ref=a%20b"));
  EXPECT_FALSE(openURL("not a url at all"));
  ::setenv("PATH", keep.c_str(), 1);
  // openURL does not wait for the handler to finish, so the file is polled for up to 500 × 10 ms,
  // or 5 s.
  for (int i = 0; i < 500 && !std::filesystem::exists(seen); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell creates the file before printf writes to it, so its existence alone is not enough.
  // The pause also gives an unwanted second launch time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(testsupport::ReadFile(seen), "https://pay.example/checkout?plan=basic&ref=a%20b\n");
}

class Fades : public ::testing::Test {
 protected:
  // Each test gets its own window with four blank pages, starting on the sign-in page. The window
  // must be shown, as isVisible() is false for the children of a hidden one.
  void SetUp() override {
    for (Page p : {Page::Login, Page::Main, Page::Register, Page::Pricing}) window.SetPage(p, new QWidget());
    window.ShowOnly(Page::Login);
    window.show();
  }
  // Runs the event loop until the fade ended, noting the overlay's highest alpha.
  int waitForFade() {
    int highest = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { highest = std::max(highest, window.Overlay()->Alpha()); });
    // Alpha is sampled every 5 ms, so the result can lie below the true peak but never above it.
    sampler.start(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Animating(); }, 10000));
    return highest;
  }
  bool visible(Page p) { return window.PageWidget(p)->isVisible(); }
  MainWindow window;
};

TEST_F(Fades, ASecondFadeIsIgnoredAndTheOverlayStaysTranslucent) {
  EXPECT_EQ(window.windowTitle(), "Korvane");
  EXPECT_EQ(window.size(), QSize(300, 600));
  ASSERT_TRUE(window.fadeTo(Page::Register, Page::Login));
  // The first fade is still running, so this one is refused and not queued; the Main page stays
  // hidden at the end.
  EXPECT_FALSE(window.fadeTo(Page::Main, Page::Login));
  bool ranAfter = false;
  // The callback records whether the fade already counts as finished when it runs, so work placed
  // there may start another fade.
  window.AfterFade([&] { ranAfter = !window.Animating(); });
  const int highest = waitForFade();
  // The lower bound leaves room for a missed peak, while the upper one shows that the overlay, at
  // 200 of 255 at most, did not become opaque in any sample.
  EXPECT_GT(highest, 100);
  EXPECT_LE(highest, 200);
  EXPECT_TRUE(ranAfter);
  EXPECT_TRUE(visible(Page::Register));
  EXPECT_FALSE(visible(Page::Login));
  EXPECT_FALSE(visible(Page::Main));
  EXPECT_FALSE(window.Overlay()->isVisible());
  EXPECT_EQ(window.Overlay()->Alpha(), 0);
}

TEST_F(Fades, PricingKeepsTheSizeAndTheDashboardRestoresIt) {
  window.ShowOnly(Page::Main);
  window.setWindowSize(400, 600);
  // The new size may not be in effect when the call returns, so the width is awaited before the
  // fade starts from it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == 400; }, 5000));
  ASSERT_TRUE(window.fadeTo(Page::Pricing, Page::Main));
  waitForFade();
  EXPECT_EQ(window.size(), QSize(400, 600));
  EXPECT_TRUE(visible(Page::Pricing));
  ASSERT_TRUE(window.fadeTo(Page::Main, Page::Pricing));
  waitForFade();
  // The dashboard returns to 300 wide, not to the 400 it had when it was left.
  EXPECT_EQ(window.size(), QSize(300, 600));
  EXPECT_TRUE(visible(Page::Main));
  EXPECT_FALSE(visible(Page::Pricing));
}

buildinfo::Settings testSettings() {
  buildinfo::Settings s = buildinfo::Default();
  // The process ID makes the instance name unique, so test processes running side by side do not
  // take each other for a second instance.
  s.SingleInstanceID = "net.korvane.test.shell-unit." + std::to_string(::getpid());
  return s;
}

QMessageBox* openDialog() {
  // The controller does not hand out its dialog, so it is looked up among the application's
  // top-level windows. Hidden boxes are skipped, and null means that none is open yet.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  }
  return nullptr;
}

TEST(Controller, WithoutATrayClosingAsksAndQuitEndsTheRun) {
  testsupport::PrivateKeyring bus(testsupport::PrivateKeyring::Mode::BusOnly);
  ASSERT_FALSE(bus.Address().empty()) << bus.Error();
  testsupport::ScopedSessionBus session(bus.Address());
  ASSERT_TRUE(i18n::setCurrentLanguage("en"));
  testsupport::LogCapture log;

  // The controller is created after the private bus and the language are set, so it finds no tray
  // and the button texts compared below are English.
  auto gui = CommonGUI::New(false, testSettings());
  int cleanups = 0;
  gui->AddCleanupStep([&] { ++cleanups; });
  bool windowStayed = false;
  QString dialogText;
  QTimer answer;  // answers the dialog once it is open
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QMessageBox* box = openDialog();
    if (!box) return;
    // Stopping the timer before the click keeps it from firing again while the click is being
    // handled.
    answer.stop();
    windowStayed = gui->Window()->isVisible();
    dialogText = box->text();
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == "Quit") b->click();
    }
  });
  gui->SetBeforeShow([&](CommonGUI& g) {
    // The close request is queued with a delay of 0, so it runs from the event loop once the
    // window has been shown and not inside this hook.
    QTimer::singleShot(0, g.Window(), [&g] { g.Close(); });
    answer.start(20);
  });
  QTimer guard;  // against a hang if the dialog never offers Quit
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(30000);
  gui->Run();
  // A guard that fired is no longer active, as it is single-shot. Being active here proves that
  // Run() returned through Quit and not after 30 s.
  EXPECT_TRUE(guard.isActive()) << "the dialog's Quit did not end the run";
  EXPECT_TRUE(windowStayed);
  EXPECT_EQ(
      dialogText.toStdString(),
      "The system tray is not available yet. Keep Korvane open and try again when the tray is available.");
  EXPECT_TRUE(log.Contains("tray unavailable; keeping the main window visible"));
  EXPECT_EQ(cleanups, 1);
  EXPECT_TRUE(gui->isShuttingDown());
}

// The work that need not delay the first frame, the window icon among it.
TEST(Controller, TheAfterFirstFrameStepRunsOnceTheWindowIsExposedWithTheIconSet) {
  auto gui = CommonGUI::New(false, testSettings());
  int steps = 0;
  // These flags start at the values the test rejects, so a hook that never runs makes it fail
  // instead of passing unnoticed.
  bool stepBeforeShow = true;
  bool iconBeforeShow = true;
  bool exposedAtStep = false;
  bool iconAtStep = false;
  gui->SetBeforeShow([&](CommonGUI& g) {
    stepBeforeShow = steps > 0;
    iconBeforeShow = !g.Window()->windowIcon().isNull();
  });
  gui->SetAfterFirstFrame([&](CommonGUI& g) {
    ++steps;
    // A widget has no window handle until its native window exists, so the pointer is checked
    // before it is used.
    QWindow* handle = g.Window()->windowHandle();
    exposedAtStep = handle && handle->isExposed();
    iconAtStep = !g.Window()->windowIcon().isNull();
    // Quitting from inside the step ends Run(), so the checks below see the counts of one complete
    // run.
    g.Quit();
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(30000);
  gui->Run();
  EXPECT_TRUE(guard.isActive()) << "the step never ran";
  EXPECT_EQ(steps, 1);
  EXPECT_FALSE(stepBeforeShow);
  EXPECT_FALSE(iconBeforeShow);
  EXPECT_TRUE(exposedAtStep);
  EXPECT_TRUE(iconAtStep);
}

TEST(Controller, CleanupRunsItsStepsOnceFromAnyThread) {
  auto gui = CommonGUI::New(false, testSettings());
  std::atomic<int> steps{0};
  gui->AddCleanupStep([&] {
    // The pause keeps the first cleanup running long enough for the other thread's call to overlap
    // it. Either thread may come first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++steps;
  });
  std::thread signalTask([&] { gui->Cleanup(); });
  gui->Cleanup();
  // The second caller returns only after the first one finished.
  EXPECT_EQ(steps.load(), 1);
  signalTask.join();
  // A call after the cleanup has finished returns without running the step again.
  gui->Cleanup();
  EXPECT_EQ(steps.load(), 1);
  EXPECT_TRUE(gui->isShuttingDown());
  // The cleanup may have run on the other thread, so events queued for this one are delivered
  // before the tray icon is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(gui->TrayIcon().Ready());
}

}  // namespace
}  // namespace korvane::shell
