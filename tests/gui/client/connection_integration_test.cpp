// The window's connection: the power button and the tray connect and
// disconnect through the development engine to Debian's v2ray on loopback,
// the desktop proxy follows, and a log-out ends the connection.
#include "fixture.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cctype>
#include <fstream>
#include <set>

#include "flow_world.hpp"
#include "gui/app/preferences.hpp"
#include "gui/connflow/flow.hpp"
#include "gui/custom/font_label.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/pages_auth/login_page.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "gui/pages_dashboard/ring_button.hpp"
#include "gui/shell/tray.hpp"
#include "gui/traffic_panel/traffic_panel.hpp"
#include "support/devengine_peers.hpp"

namespace korvane::client {
namespace {

using namespace std::chrono_literals;
using app::ConnState;
using shell::Page;
using testing::pumpUntil;

// Makes real connections from the window to a v2ray peer on loopback and watches what they do to
// the desktop proxy, the tray and the child processes. SetUp starts the peer, writes a seed whose
// one link points at it, and restarts the development service on that seed; peer and link share
// kUuid. Tests sign in, press the power button or send tray actions, and wait until the flow and
// the dashboard agree on a state before checking anything else. TearDown closes the window first,
// then checks that its processes and proxy settings are gone, and stops the peer last.
const char* kUuid = "5f3c9a41-2b7e-4c0d-8e6f-1a2b3c4d5e6f";

// The peer and the service are new for each test, while the bus and keyring from ClientTest are
// shared by the suite.
class ConnectionTest : public testing::ClientTest, protected connflow::FlowDesktop {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // checked for here.
    if (HasFatalFailure()) return;
    EnterDesktop();
    // Starting from 'none' is what makes a later 'manual' the work of the connection. The inner
    // quotes are part of the value read.
    ASSERT_EQ(proxyMode(), "'none'");
    in_ = {"vless", "tcp", false, kUuid};
    server_ = std::make_unique<testsupport::V2rayServer>(in_, peerDir_, nullptr);
    ASSERT_TRUE(server_->Ok()) << "v2ray did not start";

    // The account lists the loopback server only.
    const std::filesystem::path seed = dir_ / "seed.json";
    // The link is spliced between two raw strings, inside the JSON quotes and unescaped. The user
    // name and password must stay those that signIn() types.
    std::ofstream(seed) << R"({"accounts": [{"username": "alice", "password": "alicepass1",
        "token": "token-alice", "email": "alice@example.test", "subId": "sub-alice", "totalGiB": 10,
        "upGiB": 1, "downGiB": 5, "expiresInDays": 2, "links": [")"
                        << testsupport::ShareLink(in_, server_->Port(), kUuid) << R"("]}],
        "signup": {"totalGiB": 10, "expiresInDays": 30, "links": []}, "plans": [], "monitors": []})";
    // The base SetUp started a service on the common seed; it is stopped before its replacement
    // starts. options() reads the address from service_ when called, so tests reach the new one.
    service_.reset();
    devservice::Options options;
    options.CertDir = dir_ / "certs";
    options.SeedFile = seed;
    auto started = devservice::Server::Start(options);
    ASSERT_TRUE(started) << started.error().Message();
    service_ = std::move(*started);
    // Taken after the peer and service are up, so whatever they started belongs to the baseline
    // and an engine shows as an extra process.
    before_ = children();
  }
  void TearDown() override {
    // The window must go first, since the checks below are about what it leaves behind.
    ClientTest::TearDown();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return children() == before_; }))
        << "an engine outlived the window";
    EXPECT_EQ(proxyMode(), "'none'");
    // Stopped after the comparison, because before_ was recorded while the peer was running.
    server_.reset();
  }

  std::set<int> children() {
    auto pids = testsupport::ChildPids();
    return {pids.begin(), pids.end()};
  }

  // Signs in and waits until the dashboard lists the loopback server.
  static void signInAndWait(Client& c) {
    // These ASSERTs leave only this helper, so callers check HasFatalFailure() before going on.
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    signIn(c);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Main) && !c.Selection().CurrentID().empty(); }));
  }
  static void press(Client& c) {
    QWidget* button = c.MainPage()->PowerButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  static bool reaches(Client& c, ConnState state) {
    // The flow's state and the state on the dashboard may change at different moments; waiting for
    // both keeps later checks from running in between.
    return pumpUntil([&] { return c.Flow().State() == state && c.MainPage()->ShownState() == state; }, 40s);
  }
  // Looks at the top level of the menu only, and an id that isn't there counts as disabled.
  static bool trayEnabled(Client& c, const char* id) {
    for (const auto& entry : c.GUI().TrayIcon().Menu().entries) {
      if (entry.id == id) return entry.enabled;
    }
    return false;
  }
  void expectConnected(Client& c) {
    EXPECT_EQ(proxyMode(), "'manual'");
    EXPECT_TRUE(c.GUI().TrayIcon().Connected());
    EXPECT_FALSE(trayEnabled(c, shell::kTrayConnect));
    EXPECT_TRUE(trayEnabled(c, shell::kTrayDisconnect));
  }
  void expectIdle(Client& c) {
    EXPECT_EQ(proxyMode(), "'none'");
    EXPECT_FALSE(c.GUI().TrayIcon().Connected());
    EXPECT_TRUE(trayEnabled(c, shell::kTrayConnect));
    EXPECT_FALSE(trayEnabled(c, shell::kTrayDisconnect));
  }

  // The whole window, side panel included.
  static void screenshot(Client& c, const std::string& name) {
    // Handling one event can post another, such as a repaint after a layout, so several rounds run
    // before the picture is taken.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QImage image = c.GUI().Window()->grab().toImage();
    const std::filesystem::path dir = std::filesystem::path(KORVANE_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // The "window-" prefix keeps these pictures apart from the page pictures that go into the same
    // folder.
    const auto file = dir / ("window-" + name + ".png");
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
  }
  // Switches the language and waits until the status line reads state.
  static void showIn(Client& c, const std::string& language, ConnState state) {
    c.setLanguage(language);
    // Looked up after the switch, so the wait is for the text in the new language.
    const QString text = QString::fromStdString(i18n::Tr(connflow::statusLook(state).key));
    ASSERT_TRUE(pumpUntil([&] { return c.MainPage()->StatusLabel()->Text() == text; }, 5s))
        << c.MainPage()->StatusLabel()->Text().toStdString();
  }
  static void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
  // The engine configuration files of the running connection, as one text
  // without white space.
  std::string engineConfigs() {
    // Empty when no .json file is left, which is how a test sees that a disconnect removed the
    // configuration.
    std::string text;
    for (const auto& file : testsupport::FilesUnder(tmp.Path())) {
      if (file.extension() == ".json") text += testsupport::ReadFile(file);
    }
    // Lets tests search for compact JSON whatever the layout. The cast is needed because isspace
    // is undefined for negative char values.
    std::erase_if(text, [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
    return text;
  }

  testsupport::TempDir peerDir_;
  testsupport::V2rayInbound in_;
  // Declared after the directory and inbound it is made from, so it is destroyed before them.
  std::unique_ptr<testsupport::V2rayServer> server_;
  std::set<int> before_;
};

TEST_F(ConnectionTest, ThePowerButtonConnectsThroughTheServerAndBack) {
  testsupport::PageServer web(64 * 1024);
  run(options(), [&](Client& c) {
    signInAndWait(c);
    if (::testing::Test::HasFatalFailure()) return;
    press(c);
    ASSERT_TRUE(reaches(c, ConnState::Connected));
    // Reaching Connected doesn't by itself mean the button takes clicks again, and the second
    // press below depends on that.
    ASSERT_TRUE(pumpUntil([&] { return !c.MainPage()->PowerButton()->Locked(); }));
    expectConnected(c);
    // The port comes from the desktop setting, as an ordinary program would find it, so the fetch
    // also proves that the published port leads to the engine.
    const std::string port = gsettings("org.gnome.system.proxy.http", "port");
    auto fetched = testsupport::CurlFetch({"-x", "http://127.0.0.1:" + port}, web.Url());
    EXPECT_EQ(fetched.exitStatus, 0) << fetched.output << server_->Output();
    // Compared as a plain bool so that a mismatch prints the size received and not 64 KiB of page.
    EXPECT_TRUE(fetched.body == web.Page()) << fetched.body.size() << " bytes";

    press(c);
    ASSERT_TRUE(reaches(c, ConnState::Idle));
    expectIdle(c);
  });
}

TEST_F(ConnectionTest, TheTrayDisconnectsAndALogOutEndsTheConnection) {
  run(options(), [&](Client& c) {
    signInAndWait(c);
    if (::testing::Test::HasFatalFailure()) return;
    // The action is handed to the client directly, as no real tray is there to click.
    c.onTrayAction(shell::kTrayConnect);
    ASSERT_TRUE(reaches(c, ConnState::Connected));
    expectConnected(c);
    c.onTrayAction(shell::kTrayDisconnect);
    ASSERT_TRUE(reaches(c, ConnState::Idle));
    expectIdle(c);

    press(c);
    ASSERT_TRUE(reaches(c, ConnState::Connected));
    QTest::mouseClick(c.MainPage()->LogoutButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    // The sign-in page can appear before the connection has finished closing, so the idle state is
    // awaited separately.
    ASSERT_TRUE(reaches(c, ConnState::Idle));
    // Checked while the window is still open, so the engine's end is due to the log-out and not to
    // TearDown closing the client.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return children() == before_; }))
        << "the engine outlived the log-out";
    EXPECT_EQ(proxyMode(), "'none'");
  });
}

// Connecting (held while the desktop proxy is being set) and connected with
// a real download on the traffic panel, the side panel open, in four
// languages.
TEST_F(ConnectionTest, ScreenshotsOfARealConnectWithTheSidePanelOpen) {
  // 256 KiB is well short of a megabyte, so the total can settle in the "KB" range that the wait
  // below looks for.
  testsupport::PageServer web(256 * 1024);
  service_->SetMetrics(
      "monitor_status{monitor_name=\"API\"} 1\nmonitor_response_time{monitor_name=\"API\"} 41\n"
      "monitor_status{monitor_name=\"Frankfurt\"} 1\nmonitor_response_time{monitor_name=\"Frankfurt\"} 87\n"
      "monitor_status{monitor_name=\"Helsinki\"} 0\nmonitor_response_time{monitor_name=\"Helsinki\"} 0\n");
  Options o = options();
  // options() points this at a port nobody serves; here the development service gives out the
  // metrics set above.
  o.settings.StatusMetricsURL = service_->BaseURL();
  run(std::move(o), [&](Client& c) {
    signInAndWait(c);
    if (::testing::Test::HasFatalFailure()) return;
    click(c.MainPage()->MoreButton());
    // Kept for the end of the test, where the size must be unchanged after all the language
    // switches and the connect.
    const QSize open = c.MainPage()->WindowSizeFor(true);
    ASSERT_TRUE(pumpUntil([&] { return c.GUI().Window()->size() == open; }, 5s));

    // Held before the press, so the connect can't pass Connecting while the four pictures are
    // taken.
    holdDesktop();
    press(c);
    ASSERT_TRUE(pumpUntil([&] { return c.MainPage()->ShownState() == ConnState::Connecting; }));
    for (const char* language : {"fa", "en", "ar", "zh"}) {
      showIn(c, language, ConnState::Connecting);
      // Leaves the loop and not the test, so that releaseDesktop() still runs after a failure.
      if (::testing::Test::HasFatalFailure()) break;
      ASSERT_EQ(c.MainPage()->ShownState(), ConnState::Connecting);
      screenshot(c, std::string("connecting-") + language);
    }
    releaseDesktop();
    ASSERT_TRUE(reaches(c, ConnState::Connected));

    const std::string port = gsettings("org.gnome.system.proxy.http", "port");
    auto fetched = testsupport::CurlFetch({"-x", "http://127.0.0.1:" + port}, web.Url());
    ASSERT_EQ(fetched.exitStatus, 0) << fetched.output << server_->Output();
    // The statistics loop reads the engine once a second.
    QLabel* download = c.MainPage()->TrafficPanel()->DownloadTotal();
    ASSERT_TRUE(pumpUntil([&] { return download->text().contains("KB"); }, 10s))
        << download->text().toStdString();
    for (const char* language : {"fa", "en", "ar", "zh"}) {
      showIn(c, language, ConnState::Connected);
      if (::testing::Test::HasFatalFailure()) break;
      screenshot(c, std::string("connected-") + language);
    }
    EXPECT_EQ(c.GUI().Window()->size(), open);

    press(c);
    ASSERT_TRUE(reaches(c, ConnState::Idle));
    expectIdle(c);
  });
}

// The saved program list and DNS choice reach the engine: the first App VPN
// connect after a start (a real tunnel, in the test's own network namespace)
// runs a configuration that routes those programs, and only them, through
// the server, with the stored DNS servers and no fallback ones.
TEST_F(ConnectionTest, AnAppVPNConnectRunsTheSavedProgramsAndDNS) {
  if (!testing::gPrivateNetwork) GTEST_SKIP() << "needs root for a private network namespace";
  {
    // The inner block destroys this object before the client opens the same file.
    app::Preferences prefs(dir_ / "prefs/preferences.ini");
    // Mixes line endings, a case twin, a blank line and a full path. The configuration should come
    // out with "firefox" as a process name and "/usr/bin/curl" as a process path, nothing else.
    prefs.SetAppVPNApps("firefox\r\nFirefox\n\n/usr/bin/curl\n");
    prefs.SetDNSAuto(false);
    prefs.SetDNSCustomAddress("9.9.9.9, 1.0.0.1");
    prefs.SetTunDNSIranFallback(false);
  }
  run(options(), [&](Client& c) {
    signInAndWait(c);
    if (::testing::Test::HasFatalFailure()) return;
    // Two clicks step from the starting mode to App VPN; the check after them catches a change in
    // the order of the modes.
    click(c.MainPage()->ModeButton());
    click(c.MainPage()->ModeButton());
    ASSERT_EQ(c.MainPage()->Mode(), engine::Mode::AppVPN);
    press(c);
    ASSERT_TRUE(reaches(c, ConnState::Connected));
    const std::string config = engineConfigs();
    // The patterns hold no spaces because engineConfigs() strips them. The search is
    // case-sensitive, so "Firefox" below doesn't match the entry that was kept.
    EXPECT_NE(config.find(R"("process_name":["firefox"])"), std::string::npos) << config;
    EXPECT_NE(config.find(R"("process_path":["/usr/bin/curl"])"), std::string::npos);
    EXPECT_EQ(config.find("Firefox"), std::string::npos) << "the case twin is dropped";
    EXPECT_NE(config.find(R"("9.9.9.9")"), std::string::npos);
    EXPECT_NE(config.find(R"("1.0.0.1")"), std::string::npos);
    EXPECT_EQ(config.find("78.157.42.100"), std::string::npos) << "the Iran fallback is off";
    EXPECT_EQ(proxyMode(), "'none'") << "a tunnel leaves the desktop proxy alone";
    EXPECT_TRUE(c.GUI().TrayIcon().Connected());

    press(c);
    ASSERT_TRUE(reaches(c, ConnState::Idle));
    // The configuration files must be gone once the connection is idle, not merely when the client
    // closes.
    EXPECT_EQ(engineConfigs(), "");
  });
}

}  // namespace
}  // namespace korvane::client
