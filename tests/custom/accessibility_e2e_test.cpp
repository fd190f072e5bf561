// Reads the widget gallery the way a screen reader does: a private session
// bus with at-spi2-core's bus launcher (the registry starts on demand on the
// accessibility bus), the gallery on a private Xvfb, and the tree read and
// acted on over AT-SPI by a small Atspi client (a11y_tree.py).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/i18n/tr.hpp"
#include "support/i18n_language.hpp"
#include "support/temp_dir.hpp"
#include "xvfb_server.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A child process that is ended (SIGTERM, then SIGKILL) when it goes away.
class child {
 public:
  child(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, args);
    started_ = process_.waitForStarted(10000);
  }
  ~child() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  child(const child&) = delete;
  child& operator=(const child&) = delete;

  bool Started() const { return started_; }
  QProcess& Process() { return process_; }

 private:
  QProcess process_;
  bool started_ = false;
};

// A session bus of its own with the accessibility bus launcher on it.
class accessibilityBus {
 public:
  explicit accessibilityBus(const testsupport::TempDir& dir) {
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.Path().string()));
    daemon_ = std::make_unique<child>(
        "dbus-daemon",
        QStringList{"--session", "--nofork", "--print-address=1",
                    "--address=unix:dir=" + QString::fromStdString(dir.Path().string())},
        env_);
    QProcess& d = daemon_->Process();
    d.setReadChannel(QProcess::StandardOutput);
    while (daemon_->Started() && d.state() == QProcess::Running && !d.canReadLine()) {
      if (!d.waitForReadyRead(10000)) break;
    }
    const QString address = QString::fromLocal8Bit(d.readLine()).trimmed();
    if (address.isEmpty()) return;
    env_.insert("DBUS_SESSION_BUS_ADDRESS", address);
    launcher_ = std::make_unique<child>("/usr/libexec/at-spi-bus-launcher",
                                        QStringList{"--launch-immediately", "--a11y=1"}, env_);
    // Qt looks for the accessibility bus once, when the application starts.
    ready_ = launcher_->Started() && QTest::qWaitFor([&] { return hasOwner("org.a11y.Bus"); }, 20000);
  }

  bool Ready() const { return ready_; }
  const QProcessEnvironment& Env() const { return env_; }

 private:
  bool hasOwner(const QString& name) const {
    QProcess q;
    q.setProcessEnvironment(env_);
    q.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                          "org.freedesktop.DBus.NameHasOwner", "string:" + name});
    return q.waitForFinished(5000) && q.readAllStandardOutput().contains("boolean true");
  }

  QProcessEnvironment env_;
  std::unique_ptr<child> daemon_;
  std::unique_ptr<child> launcher_;  // ended before the bus it sits on
  bool ready_ = false;
};

const QString kProbe = KORVANE_SOURCE_DIR "/tests/custom/a11y_tree.py";

struct node {
  QString role;
  QString name;
  QStringList states;
  QStringList actions;
  int children = 0;
};

// The tree as the client reads it now; empty on a failure.
std::vector<node> readTree(const QProcessEnvironment& env) {
  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  probe.start("/usr/bin/python3", {kProbe, "korvane-gallery"});
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
    probe.kill();
    probe.waitForFinished(5000);
    return {};
  }
  std::vector<node> out;
  for (const QJsonValue& v : QJsonDocument::fromJson(probe.readAllStandardOutput()).array()) {
    const QJsonObject o = v.toObject();
    node n{o["role"].toString(), o["name"].toString(), {}, {}, o["children"].toInt()};
    for (const QJsonValue& s : o["states"].toArray()) n.states << s.toString();
    for (const QJsonValue& a : o["actions"].toArray()) n.actions << a.toString();
    out.push_back(std::move(n));
  }
  return out;
}

bool act(const QProcessEnvironment& env, const QString& name, const QString& action) {
  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  probe.start("/usr/bin/python3", {kProbe, "korvane-gallery", "--do", name, action});
  return probe.waitForFinished(60000) && probe.exitCode() == 0;
}

const node* find(const std::vector<node>& tree, const QString& role, const QString& name) {
  for (const node& n : tree) {
    if (n.role == role && n.name == name) return &n;
  }
  return nullptr;
}

// Reads the tree again until pred holds for it (the widgets animate).
bool eventually(const QProcessEnvironment& env, const std::function<bool(const std::vector<node>&)>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred(readTree(env))) return true;
    QTest::qWait(100);
  }
  return false;
}

QString tr(const char* key) { return QString::fromStdString(i18n::Tr(key)); }

QString plain(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
  return s;
}

TEST(GalleryAccessibility, AScreenReaderSeesRolesNamesStatesAndCanPressAndToggle) {
  for (const char* lang : {"en", "fa"}) {
    SCOPED_TRACE(lang);
    testsupport::LanguageScope language(lang);
    testsupport::TempDir dir;
    testsupport::XvfbServer xvfb;
    ASSERT_FALSE(xvfb.Display().isEmpty()) << "Xvfb did not start";
    accessibilityBus bus(dir);
    ASSERT_TRUE(bus.Ready()) << "the accessibility bus did not come up";
    QProcessEnvironment env = bus.Env();
    env.insert("DISPLAY", xvfb.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    child gallery(KORVANE_GALLERY, {"--lang", lang}, env);
    ASSERT_TRUE(gallery.Started());

    const std::vector<node> tree = readTree(env);
    ASSERT_FALSE(tree.empty()) << "the gallery's tree could not be read";

    // No painted widget is left as an unnamed filler: every leaf has a role.
    for (const node& n : tree) {
      EXPECT_FALSE(n.role == "filler" && n.children == 0)
          << "a leaf filler named \"" << n.name.toStdString() << "\"";
    }

    const node* login = find(tree, "push button", tr("ui.login.button"));
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->states.contains("enabled"));
    EXPECT_TRUE(login->actions.contains("Press"));
    const node* disabled = find(tree, "push button", tr("ui.buy"));
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(disabled->states.contains("enabled"));
    EXPECT_FALSE(disabled->actions.contains("Press"));
    EXPECT_NE(find(tree, "push button", plain(i18n::FormatBidi(i18n::Tr("tooltip.changeLanguage")))), nullptr)
        << "the icon-only button is named by its tooltip";
    EXPECT_NE(find(tree, "label", tr("ui.remainingTraffic") + "\n" + plain(i18n::FormatGiB(12.5))), nullptr);
    // The gallery opens its tooltips a moment after it shows.
    EXPECT_TRUE(eventually(env, [&](const auto& t) {
      return find(t, "tool tip", plain(i18n::FormatBidi(i18n::Tr("tooltip.changeLanguage")))) != nullptr;
    }));
    const node* dns = find(tree, "check box", tr("ui.dns.fallback.off"));
    ASSERT_NE(dns, nullptr);
    EXPECT_FALSE(dns->states.contains("checked"));
    EXPECT_TRUE(dns->actions.contains("Toggle"));

    // Press: the tap's handler runs on a background task and posts the new
    // text back; toggle: the pill changes state and text.
    ASSERT_TRUE(act(env, tr("ui.login.button"), "Press"));
    EXPECT_TRUE(eventually(env, [&](const auto& t) {
      return find(t, "push button", tr("ui.login.button") + " (1)") != nullptr;
    }));
    ASSERT_TRUE(act(env, tr("ui.dns.fallback.off"), "Toggle"));
    EXPECT_TRUE(eventually(env, [&](const auto& t) {
      const node* on = find(t, "check box", tr("ui.dns.fallback.on"));
      return on && on->states.contains("checked");
    }));
  }
}

}  // namespace
}  // namespace korvane
