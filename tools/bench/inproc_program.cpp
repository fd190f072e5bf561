// The built program as a user runs it, on this process's private desktop
// with the tray host: signed in through its window (typed with xdotool),
// connected and disconnected from its tray menu over D-Bus, the development
// engine against a real v2ray on loopback, the development service over
// HTTPS. The connected state is the tray menu's: its disconnect entry
// enabled, which the program sets when it shows the state.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QStringList>

#include <fstream>
#include <thread>

#include "base/format.hpp"
#include "buildinfo/settings.hpp"
#include "desktop_session.hpp"
#include "devservice/server.hpp"
#include "gui/app/preferences.hpp"
#include "inproc.hpp"
#include "proc_stat.hpp"
#include "support/devengine_peers.hpp"
#include "support/engine_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::bench {

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::ChildProcess;
// Drives the built program from outside and turns what its tray menu shows into timings and CPU
// shares. ProgramRows starts a v2ray server, a service seeded with one account whose link leads to
// that server, and then the program, pointed at the service by its environment. After the sign-in
// is typed, TrayMenu both clicks entries and reads the state back from their enabled flags. Find
// must succeed before its other calls, as it stores the bus name and path they use. The engine is
// looked up in /proc as the program's child, so its CPU time gets a row of its own.
const char* kUuid = "11111111-2222-3333-4444-555555555555";

struct MenuItem {
  int id = 0;
  QString label;
  bool enabled = true;
  std::vector<MenuItem> children;
};

// Reads one node of the menu layout: id, properties, then the children, each wrapped in a variant.
// The argument is a cursor, so the reads must keep this order and each begin needs its end. A
// child's variant holds an argument of its own, which the recursion reads.
void readItem(const QDBusArgument& arg, MenuItem& item) {
  QVariantMap props;
  arg.beginStructure();
  arg >> item.id >> props;
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    MenuItem sub;
    readItem(child.variant().value<QDBusArgument>(), sub);
    item.children.push_back(std::move(sub));
  }
  arg.endArray();
  arg.endStructure();
  item.label = props.value("label").toString();
  // The menu protocol lets a property at its default be left out, so a missing "enabled" means
  // true.
  item.enabled = props.value("enabled", true).toBool();
}

// The program's tray menu over D-Bus, found through the tray host.
class TrayMenu {
 public:
  // Goes through the items registered with the tray host and keeps the one whose bus connection
  // belongs to pid. False covers both no answer and no match, so it can be polled while the
  // program is still starting.
  bool Find(pid_t pid) {
    auto bus = QDBusConnection::sessionBus();
    auto get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                              "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierWatcher") << QString("RegisteredStatusNotifierItems");
    const QDBusMessage items = bus.call(get, QDBus::Block, 2000);
    if (items.type() != QDBusMessage::ReplyMessage) return false;
    for (const QString& entry : items.arguments().value(0).value<QDBusVariant>().variant().toStringList()) {
      // An entry is a bus name with or without an object path: ":1.42/menu/item" splits into
      // ":1.42" and "/menu/item", while ":1.42" alone gets the usual path.
      const auto slash = entry.indexOf('/');
      const QString service = slash < 0 ? entry : entry.left(slash);
      const QString path = slash < 0 ? QString("/StatusNotifierItem") : entry.mid(slash);
      // If the name's owner has gone, the reply is an error and its value 0, which matches no
      // program, so the entry is passed over.
      if (bus.interface()->servicePid(service).value() != static_cast<uint>(pid)) continue;
      auto menu = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
      menu << QString("org.kde.StatusNotifierItem") << QString("Menu");
      const QDBusMessage reply = bus.call(menu, QDBus::Block, 2000);
      if (reply.type() != QDBusMessage::ReplyMessage) continue;
      service_ = service;
      path_ = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
      return !path_.isEmpty();
    }
    return false;
  }

  // The top-level entry labelled label, if the menu has one.
  std::optional<MenuItem> Entry(const QString& label) const {
    auto call = QDBusMessage::createMethodCall(service_, path_, "com.canonical.dbusmenu", "GetLayout");
    // Parent 0 is the root, depth -1 asks for the whole tree and the empty list for all
    // properties. The reply holds a revision and then the root, hence the check for two arguments.
    call << 0 << -1 << QStringList{};
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return std::nullopt;
    MenuItem root;
    readItem(reply.arguments().at(1).value<QDBusArgument>(), root);
    for (const MenuItem& item : root.children) {
      if (item.label == label) return item;
    }
    return std::nullopt;
  }
  // Also false when the menu cannot be read or lacks the entry, so false alone does not prove a
  // disabled entry.
  bool Enabled(const QString& label) const {
    const auto item = Entry(label);
    return item && item->enabled;
  }
  // True means the program answered the call, not that the action is done; connecting and
  // disconnecting are confirmed by polling the menu afterwards.
  bool Click(const MenuItem& item) const {
    auto call = QDBusMessage::createMethodCall(service_, path_, "com.canonical.dbusmenu", "Event");
    call << item.id << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
  }
  bool Click(const QString& label) const {
    const auto item = Entry(label);
    return item && Click(*item);
  }

 private:
  QString service_, path_;
};

// Polls check every millisecond until it holds or timeout passes.
bool pollUntil(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
  // The check runs at least once and is not interrupted, so the wait can pass the timeout by the
  // length of one check.
  const auto until = Clock::now() + timeout;
  while (!check()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Returns -1 when the command did not start, ran past 30 s or was ended by a signal, so 0 means it
// ran and exited with 0.
int run(const std::vector<std::string>& argv) {
  auto child = ChildProcess::Start(argv);
  if (!child) return -1;
  const auto status = child->Wait(std::chrono::seconds(30));
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// The engine the program started: its child named sing-box.
std::optional<pid_t> engineOf(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or parentheses, so it is cut from the first
    // "(" to the last ")". From "4242 (sing-box) S 4200 ..." the rest gives state S and parent
    // 4200, so a call with 4200 returns 4242. A process that ended meanwhile yields empty text and
    // is skipped.
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && text.substr(open + 1, close - open - 1) == "sing-box") return std::stoi(name);
  }
  return std::nullopt;
}

}  // namespace

base::Result<std::vector<RowLine>> ProgramRows(const InprocOptions& options) {
  // Declared before the server, the service and the program, so the folder they use is removed
  // after they are gone.
  testsupport::TempDir scratch;
  const testsupport::V2rayInbound inbound{"vless", "tcp", false, kUuid};
  testsupport::V2rayServer server(inbound, scratch, nullptr);
  if (!server.Ok()) return base::Fail("v2ray did not start");
  {
    // The block closes the stream, so the seed is fully written before the service starts with it.
    std::ofstream seed(scratch.Path() / "seed.json");
    // The first raw string ends with the quote that opens the link and the next begins with the
    // one that closes it.
    seed << R"({"accounts": [{"username": "demo", "password": "demopass2026", "email": "demo@korvane.test",
      "subId": "sub-demo", "totalGiB": 50, "expiresInDays": 20, "links": [")"
         << testsupport::ShareLink(inbound, server.Port(), kUuid) << R"("]}],
      "plans": [], "monitors": [{"name": "Frankfurt", "status": 1, "responseMs": 42.5}]})";
  }
  devservice::Options serviceOptions;
  serviceOptions.CertDir = scratch.Path() / "certs";
  serviceOptions.SeedFile = scratch.Path() / "seed.json";
  std::filesystem::create_directories(serviceOptions.CertDir);
  auto service = devservice::Server::Start(serviceOptions);
  if (!service) return base::Fail(service.error());

  // English menu labels; everything the program writes stays in the
  // desktop's private folders and the scratch folder.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (!config) return base::Fail("no XDG_CONFIG_HOME");
  {
    // Must be in place before the program starts: the entries are looked up by their English
    // labels, and in another language Connect would not be found.
    app::Preferences prefs(std::filesystem::path(config) / buildinfo::Default().AppID / "preferences.ini");
    prefs.SetLanguage("en");
  }
  const char* path = std::getenv("PATH");
  // The development engine's folder leads PATH, so a lookup by name reaches it ahead of an
  // installed engine. The bench's pid in the instance identifier keeps two runs at the same time
  // apart.
  std::map<std::string, std::string> env{
      {"KORVANE_DEV_BACKEND_URL", (*service)->BaseURL()},
      {"KORVANE_DEV_CA_FILE", (*service)->CAFile().string()},
      {"KORVANE_DEV_METRICS_URL", (*service)->BaseURL()},
      {"KORVANE_DEV_RELEASE_API_BASE", "https://127.0.0.1:9"},
      {"KORVANE_DEV_SINGLE_INSTANCE_ID", "net.korvane.bench.program." + std::to_string(::getpid())},
      {"PATH", std::string(KORVANE_DEVENGINE_DIR) + ":" + (path ? path : "/usr/bin:/bin")},
      {"GSETTINGS_BACKEND", "keyfile"},
      {"TMPDIR", scratch.Path().string()},
      {"XDG_STATE_HOME", (scratch.Path() / "state").string()},
  };
  auto korvane = ChildProcess::Start({options.program}, env);
  if (!korvane) return base::Fail("cannot start " + options.program);
  const pid_t pid = korvane->Pid();
  // Each failed return below goes through here, so the program is ended before its output is read:
  // SIGTERM, up to 15 s, then SIGKILL. Only the output's tail is kept; of 5000 characters the last
  // 3000 remain.
  auto failWith = [&](const std::string& what) -> base::Result<std::vector<RowLine>> {
    korvane->Signal(SIGTERM);
    if (!korvane->Wait(std::chrono::seconds(15))) korvane->Signal(SIGKILL);
    korvane->Wait(std::chrono::seconds(5));
    std::string out = korvane->Output();
    if (out.size() > 3000) out = "..." + out.substr(out.size() - 3000);
    return base::Fail(what + "; the program's output:\n" + out);
  };

  // Signs in through the window: the user name has the focus when it opens.
  std::string window;
  if (!pollUntil(
          [&] {
            auto search = ChildProcess::Start({"xdotool", "search", "--onlyvisible", "--name", "^Korvane$"});
            if (!search || !search->Wait(std::chrono::seconds(10))) return false;
            // One window id per line is expected and the first is taken; without a newline the
            // whole output is used, and empty output keeps the poll going.
            window = search->Output().substr(0, search->Output().find('\n'));
            return !window.empty();
          },
          std::chrono::seconds(60)))
    return failWith("the window never showed");
  // On a loaded machine the first keys may come before the page has its
  // focus: then the fields are emptied and typed again.
  TrayMenu tray;
  bool signedIn = false;
  for (int attempt = 0; attempt < 3 && !signedIn; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<std::vector<std::string>> keys{{"windowfocus", "--sync", window}};
    // A retry counts on the focus being left in the password field, so it steps back to the user
    // name before emptying it.
    if (attempt > 0) keys.push_back({"key", "shift+Tab", "ctrl+a", "BackSpace"});
    keys.push_back({"type", "--delay", "20", "demo"});
    keys.push_back({"key", "Tab", "ctrl+a", "BackSpace"});
    keys.push_back({"type", "--delay", "20", "demopass2026"});
    keys.push_back({"key", "Return"});
    for (auto& args : keys) {
      args.insert(args.begin(), "xdotool");
      if (run(args) != 0) return failWith("xdotool could not type into the window");
    }
    // Find is repeated at each poll because the tray item may not be registered yet; Enabled runs
    // only once Find has set the path.
    signedIn = pollUntil([&] { return tray.Find(pid) && tray.Enabled("Connect"); }, std::chrono::seconds(20));
  }
  if (!signedIn) return failWith("the tray's Connect entry was never enabled (not signed in?)");

  RowLine click{"Whole program: tray Connect click to connected (ms)", std::nullopt, {}};
  RowLine cpu{
      base::Fmt("Whole program connected and idle %d s: client CPU, engine not included (%% of a core)",
                options.idleSeconds),
      0.5,
      {}};
  RowLine engineCpu{"The engine's own CPU over the same idle time (% of a core)", std::nullopt, {}};
  for (int round = 0; round < options.clicks; ++round) {
    // Looked up before the clock starts, so this menu read is not in the sample. The click's own
    // round trip and the polling are.
    const auto entry = tray.Entry("Connect");
    const auto clicked = Clock::now();
    if (!entry || !tray.Click(*entry)) return failWith("the tray's Connect entry did not take the click");
    if (!pollUntil([&] { return tray.Enabled("Disconnect"); }, std::chrono::seconds(30)))
      return failWith("never connected");
    click.samples.push_back(Ms(Clock::now() - clicked));
    // CPU time is read in the first round only, so there is one CPU sample however many clicks are
    // made.
    if (round == 0) {
      // Settles the first statistics reads and the desktop tools' runs.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      const auto engine = engineOf(pid);
      const auto before = ProcCPUSeconds(pid);
      // The 0.0 only fills in when no engine was found; the check on engine below keeps it out of
      // the samples.
      const auto engineBefore = engine ? ProcCPUSeconds(*engine) : base::Result<double>(0.0);
      const auto from = Clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
      const auto after = ProcCPUSeconds(pid);
      const auto engineAfter = engine ? ProcCPUSeconds(*engine) : base::Result<double>(0.0);
      const double wall = std::chrono::duration<double>(Clock::now() - from).count();
      if (!before || !after) return failWith("the program's CPU time could not be read");
      // Divides by the measured time, not by idleSeconds, since the sleep may overrun: 0.15 s of
      // CPU over 60 s gives 0.25.
      cpu.samples.push_back(100.0 * (*after - *before) / wall);
      if (engine && engineBefore && engineAfter)
        engineCpu.samples.push_back(100.0 * (*engineAfter - *engineBefore) / wall);
    }
    // Waits for Connect to be enabled again because the next round clicks it at once.
    if (!tray.Click("Disconnect") ||
        !pollUntil([&] { return tray.Enabled("Connect"); }, std::chrono::seconds(30)))
      return failWith("the disconnect did not come back to idle");
  }
  // The result is not looked at here: a Quit that had no effect shows as the wait for the exit
  // running out.
  tray.Click("Quit");
  const auto status = korvane->Wait(std::chrono::seconds(30));
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return failWith("the program did not quit with status 0 from the tray");
  std::vector<RowLine> rows{click, cpu};
  // An engine that was not found, or whose CPU time could not be read, drops this row and does not
  // fail the run.
  if (!engineCpu.samples.empty()) rows.push_back(engineCpu);
  return rows;
}

}  // namespace korvane::bench
