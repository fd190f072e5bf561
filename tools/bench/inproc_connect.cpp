// The connect through the connection flow as the program runs it: the real
// engine manager starting the development engine against a real v2ray on
// loopback, the real desktop tools on this process's private desktop, the
// dashboard as the flow's observer on the UI thread. The tap is the call of
// Connect on the UI thread, the connected state the dashboard's OnState
// returning there. The steps that are not the client's own are timed at the
// flow's step callback, the engine's lookup on the search path and the
// desktop tools' command runners, and subtracted.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <mutex>

#include "base/format.hpp"
#include "engine/manager.hpp"
#include "gui/app/preferences.hpp"
#include "gui/connflow/flow.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "inproc.hpp"
#include "notify/notify.hpp"
#include "proc_stat.hpp"
#include "support/devengine_peers.hpp"
#include "support/temp_dir.hpp"
#include "sysproxy/sysproxy.hpp"
#include "utils/privilege.hpp"

namespace korvane::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kKiBPerMiB = 1024.0;
constexpr auto kBound = std::chrono::seconds(30);  // anti-hang bound of one connect or disconnect
const char* kUuid = "5f3c9a41-2b7e-4c0d-8e6f-1a2b3c4d5e6f";

// What one connect spent outside the client's own work. Written from the
// flow's and the manager's tasks.
struct Marks {
  std::mutex mu;
  Clock::duration probe{}, settle{}, proxyTools{}, notifyTools{};
  Clock::time_point probeBegan, settleBegan, lookedUp, ready;
  bool engineLooking = false;
  bool engineSeen = false;  // both ends of the engine's start were seen

  void Reset() {
    std::lock_guard lock(mu);
    probe = settle = proxyTools = notifyTools = {};
    probeBegan = settleBegan = lookedUp = ready = {};
    engineLooking = false;
    engineSeen = false;
  }
  void Step(connflow::ConnectStep step, bool begins) {
    std::lock_guard lock(mu);
    const auto now = Clock::now();
    auto& began = step == connflow::ConnectStep::Probe ? probeBegan : settleBegan;
    auto& spent = step == connflow::ConnectStep::Probe ? probe : settle;
    if (begins) {
      began = now;
    } else {
      spent += now - began;
    }
  }
  void LookedUp() {
    std::lock_guard lock(mu);
    lookedUp = Clock::now();
    engineLooking = true;
  }
  // The first desktop step after the engine's launch ends its start.
  void DesktopStep() {
    std::lock_guard lock(mu);
    if (!engineLooking) return;
    ready = Clock::now();
    engineLooking = false;
    engineSeen = true;
  }
  void Add(Clock::duration Marks::*field, Clock::duration d) {
    std::lock_guard lock(mu);
    this->*field += d;
  }
};

// The dashboard as the flow's observer, with the moment it has shown the
// connected state.
class TimedObserver : public connflow::Observer {
 public:
  explicit TimedObserver(pages::Dashboard& page) : page_(page) {}
  void OnState(app::ConnState state) override {
    page_.OnState(state);
    if (state == app::ConnState::Connected) connected = Clock::now();
  }
  void OnStats(const traffic::TrafficStats& stats) override { page_.OnStats(stats); }
  void OnStatsReset() override { page_.OnStatsReset(); }
  void OnDialog(const connflow::Dialog& dialog) override { dialogs += dialog.text + "\n"; }

  Clock::time_point connected;
  std::string dialogs;

 private:
  pages::Dashboard& page_;
};

// Runs the event loop until done is called or the bound passes.
base::Status waitDone(const std::function<void(connflow::Done)>& start) {
  QEventLoop loop;
  std::optional<base::Status> result;
  start([&](const base::Status& st) {
    result = st;
    loop.quit();
  });
  QTimer::singleShot(kBound, &loop, &QEventLoop::quit);
  if (!result) loop.exec();
  if (!result) return base::Fail("no answer within 30 s");
  return *result;
}

double rssMiB() {
  auto kib = ProcStatusKiB(::getpid(), "VmRSS");
  return kib ? static_cast<double>(*kib) / kKiBPerMiB : 0;
}

}  // namespace

base::Result<std::vector<RowLine>> ConnectRows(const InprocOptions& options) {
  // The engine on the search path ahead of the machine's own tools, the
  // desktop proxy on a private gsettings keyfile, files below a private
  // folder (the desktop's XDG folders are already private).
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (std::string(KORVANE_DEVENGINE_DIR) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
  testsupport::TempDir scratch;
  ::setenv("TMPDIR", scratch.Path().c_str(), 1);
  ::setenv("XDG_STATE_HOME", (scratch.Path() / "state").c_str(), 1);
  for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    ::unsetenv(v);

  testsupport::TempDir peerDir;
  const testsupport::V2rayInbound inbound{"vless", "tcp", false, kUuid};
  testsupport::V2rayServer server(inbound, peerDir, nullptr);
  if (!server.Ok()) return base::Fail("v2ray did not start");
  const std::string link = testsupport::ShareLink(inbound, server.Port(), kUuid);

  Marks marks;
  const sysproxy::Hooks realProxy = sysproxy::DefaultHooks();
  sysproxy::Hooks proxyHooks = realProxy;
  proxyHooks.hasCommand = [&](const std::string& name) {
    marks.DesktopStep();
    return realProxy.hasCommand(name);
  };
  proxyHooks.run = [&](const std::string& name, const std::vector<std::string>& args) {
    marks.DesktopStep();
    const auto start = Clock::now();
    auto result = realProxy.run(name, args);
    marks.Add(&Marks::proxyTools, Clock::now() - start);
    return result;
  };
  sysproxy::ScopedHooks proxyScope(proxyHooks);
  const notify::Hooks realNotify = notify::DefaultHooks();
  notify::Hooks notifyHooks = realNotify;
  notifyHooks.run = [&](const std::string& tool, const std::vector<std::string>& args) {
    const auto start = Clock::now();
    auto result = realNotify.run(tool, args);
    marks.Add(&Marks::notifyTools, Clock::now() - start);
    return result;
  };
  notify::ScopedHooks notifyScope(notifyHooks);

  engine::ManagerOptions managerOptions;
  managerOptions.Handle.LookPath = [&](std::string_view name) {
    marks.LookedUp();
    return utils::LookPath(name);
  };
  auto manager = std::make_unique<engine::Manager>(managerOptions);
  auto selection = std::make_shared<app::ServerSelection>();
  const api::ConfigItem item{"Bench server", link, api::StableConfigID(link)};
  selection->Apply({item}, item.ID);
  app::Preferences prefs(scratch.Path() / "preferences.ini");
  pages::Dashboard page(selection);
  page.SetConnectionState(app::ConnState::Idle);
  TimedObserver observer(page);
  connflow::FlowOptions flowOptions;
  flowOptions.Engine = manager.get();
  flowOptions.Selection = selection.get();
  flowOptions.Prefs = &prefs;
  flowOptions.AccountName = [] { return std::string("demo"); };
  flowOptions.OnStep = [&](connflow::ConnectStep step, bool begins) { marks.Step(step, begins); };
  auto flow = std::make_unique<connflow::ConnectionFlow>(flowOptions, observer);

  RowLine total{"Connect: tap to connected, all of it (ms)", std::nullopt, {}};
  RowLine own{"Connect: the client's own share (ms)", 50.0, {}};
  RowLine probe{"Connect: reachability probe (ms)", std::nullopt, {}};
  RowLine settle{"Connect: fixed 10 ms wait after the probe (ms)", std::nullopt, {}};
  RowLine engineStart{"Connect: engine start to readiness (ms)", std::nullopt, {}};
  RowLine proxyTools{"Connect: desktop proxy tools (gsettings ...) (ms)", std::nullopt, {}};
  RowLine notifyTools{"Connect: notification tool (ms)", std::nullopt, {}};
  double firstRss = 0;
  base::Status failed;
  for (int cycle = 1; cycle <= options.cycles && failed; ++cycle) {
    marks.Reset();
    const auto tapped = Clock::now();
    auto connected =
        waitDone([&](connflow::Done done) { flow->Connect(item.ID, engine::Mode::Proxy, done); });
    if (!connected) {
      failed = base::Fail(base::Errorf("connect %d: %w %s", cycle, connected.error(), observer.dialogs));
      break;
    }
    {
      std::lock_guard lock(marks.mu);
      if (!marks.engineSeen) {
        failed = base::Fail(base::Fmt("connect %d: the engine's start was not seen", cycle));
        break;
      }
      const auto engineSpent = marks.ready - marks.lookedUp;
      const auto all = observer.connected - tapped;
      // The first connect loads what every later one finds in memory.
      if (cycle > 1 || options.cycles == 1) {
        total.samples.push_back(Ms(all));
        own.samples.push_back(
            Ms(all - marks.probe - marks.settle - engineSpent - marks.proxyTools - marks.notifyTools));
        probe.samples.push_back(Ms(marks.probe));
        settle.samples.push_back(Ms(marks.settle));
        engineStart.samples.push_back(Ms(engineSpent));
        proxyTools.samples.push_back(Ms(marks.proxyTools));
        notifyTools.samples.push_back(Ms(marks.notifyTools));
      }
    }
    auto disconnected = waitDone([&](connflow::Done done) {
      if (!flow->Disconnect(done)) done(base::Fail("not connected"));
    });
    if (!disconnected) failed = base::Fail(base::Errorf("disconnect %d: %w", cycle, disconnected.error()));
    if (cycle == 1) firstRss = rssMiB();
  }
  const double lastRss = rssMiB();
  flow->Shutdown();
  flow.reset();
  manager.reset();
  if (!failed) return base::Fail(failed.error());
  return std::vector<RowLine>{
      total,
      own,
      probe,
      settle,
      engineStart,
      proxyTools,
      notifyTools,
      {"Resident memory after connect/disconnect cycle 1 (MiB)", std::nullopt, {firstRss}},
      {base::Fmt("Resident memory after cycle %d (MiB)", options.cycles), std::nullopt, {lastRss}},
      {base::Fmt("Resident memory growth, cycle 1 to %d (MiB)", options.cycles), 2.0, {lastRss - firstRss}}};
}

}  // namespace korvane::bench
