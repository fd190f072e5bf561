// The built executable in a private desktop: the window, the tray against a
// real tray host (xfce4-panel's systray), the second start and the quit.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <atomic>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "buildinfo/settings.hpp"
#include "desktop_session.hpp"
#include "gui/i18n/tr.hpp"
#include "x11_window.hpp"

namespace korvane::testsupport {
namespace {

using namespace std::chrono_literals;

const std::string kKorvane = std::string(KORVANE_BINARY_DIR) + "/bin/korvane";

std::string uniqueInstanceID() {
  static std::atomic<int> n{0};
  return "net.korvane.test.shell." + std::to_string(::getpid()) + "." + std::to_string(n++);
}

struct MenuNode {
  int id = 0;
  QVariantMap props;
  std::vector<MenuNode> children;
};

void readNode(const QDBusArgument& arg, MenuNode& node) {
  arg.beginStructure();
  arg >> node.id >> node.props;
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    MenuNode n;
    readNode(child.variant().value<QDBusArgument>(), n);
    node.children.push_back(n);
  }
  arg.endArray();
  arg.endStructure();
}

const MenuNode* findLabel(const MenuNode& node, const QString& label) {
  if (node.props.value("label").toString() == label) return &node;
  for (const auto& child : node.children) {
    if (const MenuNode* hit = findLabel(child, label)) return hit;
  }
  return nullptr;
}

// The test's own view of the bus, independent of the code under test.
class Bus {
 public:
  explicit Bus(const std::string& address)
      : conn_(QDBusConnection::connectToBus(QString::fromStdString(address),
                                            "e2e-" + QString::number(counter++))) {}
  ~Bus() { QDBusConnection::disconnectFromBus(conn_.name()); }

  QDBusMessage call(const QString& service, const QString& path, const QString& iface, const QString& method,
                    const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    return conn_.call(m, QDBus::Block, 5000);
  }

  // The bus name of the item registered by process pid, if any.
  std::optional<QString> ItemOf(pid_t pid) {
    const QDBusMessage items =
        call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
             "Get", {"org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"});
    if (items.arguments().isEmpty()) return std::nullopt;
    for (const QString& entry : items.arguments()[0].value<QDBusVariant>().variant().toStringList()) {
      const QString name = entry.section('/', 0, 0);
      const QDBusMessage owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "GetConnectionUnixProcessID", {name});
      if (!owner.arguments().isEmpty() && owner.arguments()[0].toLongLong() == pid) return name;
    }
    return std::nullopt;
  }

  std::optional<MenuNode> Menu(const QString& item) {
    const QDBusMessage reply =
        call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout", {0, -1, QStringList{}});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return std::nullopt;
    MenuNode root;
    readNode(reply.arguments()[1].value<QDBusArgument>(), root);
    return root;
  }

  bool Click(const QString& item, int id) {
    const QDBusMessage reply = call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                    {id, QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    return reply.type() == QDBusMessage::ReplyMessage;
  }

 private:
  static inline int counter = 0;
  QDBusConnection conn_;
};

class ShellE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!buildinfo::DevelopmentOverridesAllowed()) GTEST_SKIP() << "needs -DKORVANE_DEV_OVERRIDES=ON";
    ASSERT_TRUE(desktop_.Ok()) << desktop_.Error();
    env_ = desktop_.Env();
    env_["KORVANE_DEV_SINGLE_INSTANCE_ID"] = uniqueInstanceID();
    // Nothing leaves the machine: every origin is a loopback port nobody serves.
    for (const char* origin :
         {"KORVANE_DEV_BACKEND_URL", "KORVANE_DEV_METRICS_URL", "KORVANE_DEV_RELEASE_API_BASE"}) {
      env_[origin] = "https://127.0.0.1:9";
    }
    ASSERT_TRUE(i18n::setCurrentLanguage("fa"));  // a fresh start speaks Persian
  }

  std::unique_ptr<ChildProcess> startKorvane() { return ChildProcess::Start({kKorvane}, env_); }

  std::optional<WindowInfo> mainWindow() {
    for (const auto& w : WindowsNamed(desktop_.Display(), "Korvane")) {
      if (w.width == 300 && w.height == 600) return w;
    }
    return std::nullopt;
  }
  bool windowViewable(bool viewable) {
    return WaitUntil([&] { return mainWindow() && mainWindow()->viewable == viewable; }, 30s);
  }

  void screenshot(const std::string& name) {
    const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(desktop_.Run({"import", "-window", "root", (dir / name).string()}), 0);
  }

  // Closes the window as its close button does and waits until it is hidden.
  bool closeAndWaitHidden() {
    const auto w = mainWindow();
    return w && RequestClose(desktop_.Display(), w->id) && windowViewable(false);
  }

  static int exitStatus(ChildProcess& child) {
    const auto status = child.Wait(60s);
    if (!status) return -1;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  DesktopSession desktop_;
  std::map<std::string, std::string> env_;
};

TEST_F(ShellE2E, TrayHostAtStartHidesTheWindowAndQuitsFromTheMenu) {
  ASSERT_TRUE(desktop_.StartTrayHost());
  auto korvane = startKorvane();
  ASSERT_TRUE(korvane);
  ASSERT_TRUE(windowViewable(true)) << korvane->Output();
  EXPECT_EQ(mainWindow()->title, "Korvane");

  Bus bus(desktop_.BusAddress());
  std::optional<QString> item;
  ASSERT_TRUE(WaitUntil([&] { return (item = bus.ItemOf(korvane->Pid())).has_value(); }, 30s))
      << korvane->Output();
  screenshot("shell-window-tray.png");

  // Closing hides the window to the tray; the program runs on.
  ASSERT_TRUE(closeAndWaitHidden()) << korvane->Output();
  EXPECT_TRUE(korvane->Running());

  // A second start shows the hidden window and ends at once.
  auto second = startKorvane();
  ASSERT_TRUE(second);
  EXPECT_EQ(exitStatus(*second), 0);
  EXPECT_TRUE(windowViewable(true));

  // Quit from the tray's menu, found by its label.
  std::optional<MenuNode> menu;
  const QString quitLabel = QString::fromStdString(i18n::Tr("tray.quit"));
  ASSERT_TRUE(WaitUntil([&] { return (menu = bus.Menu(*item)) && findLabel(*menu, quitLabel); }, 30s));
  ASSERT_TRUE(findLabel(*menu, QString::fromStdString(i18n::Tr("tray.show"))));
  // Without a signed-in dashboard there is nothing to connect or disconnect.
  const MenuNode* connect = findLabel(*menu, QString::fromStdString(i18n::Tr("tray.connect")));
  ASSERT_TRUE(connect);
  EXPECT_FALSE(connect->props.value("enabled", true).toBool());
  ASSERT_TRUE(bus.Click(*item, findLabel(*menu, quitLabel)->id));
  EXPECT_EQ(exitStatus(*korvane), 0);
  EXPECT_NE(korvane->Output().find("[shutdown] cleanup done"), std::string::npos) << korvane->Output();
}

TEST_F(ShellE2E, TrayHostThatStartsLaterGetsTheTray) {
  auto korvane = startKorvane();
  ASSERT_TRUE(korvane);
  ASSERT_TRUE(windowViewable(true)) << korvane->Output();
  ASSERT_TRUE(korvane->WaitForOutput("waiting for one", 30s)) << korvane->Output();

  ASSERT_TRUE(desktop_.StartTrayHost());
  Bus bus(desktop_.BusAddress());
  std::optional<QString> item;
  ASSERT_TRUE(WaitUntil([&] { return (item = bus.ItemOf(korvane->Pid())).has_value(); }, 30s))
      << korvane->Output();

  // Now the tray can bring the window back, so closing hides it.
  ASSERT_TRUE(closeAndWaitHidden()) << korvane->Output();

  std::optional<MenuNode> menu;
  const QString quitLabel = QString::fromStdString(i18n::Tr("tray.quit"));
  ASSERT_TRUE(WaitUntil([&] { return (menu = bus.Menu(*item)) && findLabel(*menu, quitLabel); }, 30s));
  ASSERT_TRUE(bus.Click(*item, findLabel(*menu, quitLabel)->id));
  EXPECT_EQ(exitStatus(*korvane), 0) << korvane->Output();
}

std::vector<std::string> childLabels(const MenuNode& node) {
  std::vector<std::string> labels;
  for (const auto& child : node.children)
    labels.push_back(child.props.value("label").toString().toStdString());
  return labels;
}

TEST_F(ShellE2E, TheMenuModelIsWhatTheHostShows) {
  ASSERT_TRUE(desktop_.StartTrayHost());
  auto probe = ChildProcess::Start({KORVANE_TRAY_PROBE}, env_);
  ASSERT_TRUE(probe);
  ASSERT_TRUE(probe->WaitForOutput("ready\n", 30s)) << probe->Output();
  Bus bus(desktop_.BusAddress());
  std::optional<QString> item;
  ASSERT_TRUE(WaitUntil([&] { return (item = bus.ItemOf(probe->Pid())).has_value(); }, 30s));

  std::optional<MenuNode> menu;
  const MenuNode* select = nullptr;
  // The replacement model (Zurich renamed, the check moved, Oslo added) is
  // what the host gets.
  ASSERT_TRUE(WaitUntil(
      [&] {
        menu = bus.Menu(*item);
        select = menu ? findLabel(*menu, QString::fromStdString(i18n::Tr("tray.select"))) : nullptr;
        return select && select->children.size() == 4;
      },
      30s));
  EXPECT_EQ(childLabels(*select), (std::vector<std::string>{"Amsterdam", "Frankfurt", "Geneva", "Oslo"}));
  EXPECT_EQ(select->children[0].props.value("toggle-state", 0).toInt(), 1);
  EXPECT_EQ(select->children[1].props.value("toggle-state", 0).toInt(), 0);
  // No longer checked: not a check item either, as a new entry would be.
  EXPECT_EQ(select->children[1].props.value("toggle-type").toString(), "");
  EXPECT_FALSE(select->children[2].props.value("enabled", true).toBool());
  EXPECT_EQ(menu->children.size(), 7u);  // show, select, separator, connect, disconnect, separator, quit
  EXPECT_FALSE(findLabel(*menu, QString::fromStdString(i18n::Tr("tray.disconnect")))
                   ->props.value("enabled", true)
                   .toBool());

  ASSERT_TRUE(bus.Click(*item, findLabel(*menu, "Amsterdam")->id));
  EXPECT_TRUE(probe->WaitForOutput("action server-a\n", 30s)) << probe->Output();
  ASSERT_TRUE(bus.Click(*item, findLabel(*menu, QString::fromStdString(i18n::Tr("tray.quit")))->id));
  EXPECT_EQ(exitStatus(*probe), 0) << probe->Output();
}

TEST(ShellNoDisplay, ExitsWithItsLine) {
  auto korvane = ChildProcess::Start({kKorvane}, {{"DISPLAY", ""},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"QT_QPA_PLATFORM", ""},
                                                  {"KORVANE_DEV_SINGLE_INSTANCE_ID", uniqueInstanceID()}});
  ASSERT_TRUE(korvane);
  const auto status = korvane->Wait(30s);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_NE(korvane->Output().find("no display: Korvane needs X11 or Wayland\n"), std::string::npos)
      << korvane->Output();
}

}  // namespace
}  // namespace korvane::testsupport
