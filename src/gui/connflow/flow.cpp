#include "gui/connflow/flow.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/format.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "discord/presence.hpp"
#include "gui/app/ui.hpp"
#include "gui/applist/applist.hpp"
#include "gui/connflow/traffic_loop.hpp"
#include "gui/connsettings/dns.hpp"
#include "gui/i18n/tr.hpp"
#include "sbox/ping.hpp"

namespace korvane::connflow {

using app::ConnState;
using namespace std::chrono_literals;

const base::Error& ErrAppListEmpty() {
  static const base::Error e("app vpn apps list is empty");
  return e;
}

const base::Error& ErrEndedAtStart() {
  static const base::Error e("sing-box exited right after it started");
  return e;
}

StatusLook statusLook(ConnState state) {
  switch (state) {
    case ConnState::Connecting:
      return {"ui.status.connecting", 180, 230, 50, 220};
    case ConnState::Connected:
      return {"ui.status.connected", 44, 230, 111, 220};
    case ConnState::Disconnecting:
      return {"ui.status.disconnecting", 230, 190, 50, 220};
    case ConnState::Idle:
      break;
  }
  return {"ui.status.inactive", 230, 232, 236, 220};
}

struct ConnectionFlow::Shared {
  Shared(FlowOptions o, Observer& obs) : opts(std::move(o)), observer(&obs) {
    if (!opts.Post) opts.Post = [](std::function<void()> fn) { app::UI(std::move(fn)); };
    if (!opts.Presence)
      opts.Presence = [](const std::string& s, const std::string& d) { discord::setActivity(s, d); };
  }

  FlowOptions opts;
  Observer* observer;

  std::mutex mu;  // guards everything below up to the presence lines
  std::condition_variable idle;
  std::uint64_t generation = 0;  // moved on by Cancel and Shutdown: older connects give up
  bool closed = false;
  std::uint64_t lastRun = 0;
  std::uint64_t run = 0;  // the engine run whose end counts; 0 for none
  bool runEnded = false;  // that run ended before it was reported connected
  std::uint64_t lastStatsLoop = 0;
  TrafficLoop stats;
  std::pair<std::string, std::string> presence;

  std::mutex presenceMu;                    // one presence update at a time, always the latest lines
  std::atomic<std::uint64_t> statsLoop{0};  // the loop whose samples reach the observer
  std::atomic<bool> open{true};             // false after Shutdown: nothing reaches the observer

  // Declared last: its tasks are joined before the members above go away.
  base::TaskGroup tasks;
};

namespace {

using SharedPtr = std::shared_ptr<ConnectionFlow::Shared>;

void post(const SharedPtr& self, std::function<void()> fn) {
  self->opts.Post([self, fn = std::move(fn)] {
    if (self->open.load()) fn();
  });
}

void finish(const SharedPtr& self, const Done& done, base::Status result) {
  if (done) post(self, [done, result = std::move(result)] { done(result); });
}

// With mu held, so the posts keep the order of the changes.
void postStateLocked(const SharedPtr& self, ConnState state) {
  post(self, [self, state] { self->observer->OnState(state); });
}

void postDialogLocked(const SharedPtr& self, Dialog dialog) {
  post(self, [self, dialog = std::move(dialog)] { self->observer->OnDialog(dialog); });
}

void stopStatsLocked(const SharedPtr& self) {
  self->stats.Stop();
  self->statsLoop.store(0);
}

void startStatsLocked(const SharedPtr& self, const engine::RunSnapshot& run) {
  const std::string addr = run.StatsPort > 0 ? base::Fmt("127.0.0.1:%d", run.StatsPort) : "";
  const std::uint64_t id = ++self->lastStatsLoop;
  self->statsLoop.store(id);
  std::weak_ptr<ConnectionFlow::Shared> weak = self;
  auto sink = [weak, id](const traffic::TrafficStats& sample) {
    if (auto s = weak.lock()) {
      // Checked again on the UI thread: a read that lands after the stop is
      // dropped there.
      post(s, [s, id, sample] {
        if (s->statsLoop.load() == id) s->observer->OnStats(sample);
      });
    }
  };
  if (!self->stats.Start(self->tasks, addr, run.StatsSecret, std::move(sink), self->opts.StatsPeriod)) {
    self->statsLoop.store(0);
  }
}

void setIdleLocked(const SharedPtr& self) {
  self->opts.Selection->SetState(ConnState::Idle);
  stopStatsLocked(self);
  post(self, [self] { self->observer->OnStatsReset(); });
  postStateLocked(self, ConnState::Idle);
  self->presence = {"Disconnected", "Idle"};
  self->idle.notify_all();
}

// Sends the latest presence lines; on a flow task only, as it may block.
void flushPresence(const SharedPtr& self) {
  std::lock_guard send(self->presenceMu);
  std::pair<std::string, std::string> lines;
  {
    std::lock_guard lock(self->mu);
    lines = self->presence;
  }
  if (!lines.first.empty()) self->opts.Presence(lines.first, lines.second);
}

void setPresence(const SharedPtr& self, std::string state, std::string details) {
  {
    std::lock_guard lock(self->mu);
    self->presence = {std::move(state), std::move(details)};
  }
  flushPresence(self);
}

// The stored DNS choice and fallback reach the engine before every start.
void handDNSToEngine(const FlowOptions& o) {
  if (o.Prefs == nullptr) return;
  const std::string stored = o.Prefs->DNSCustomAddress();
  const std::string custom = connsettings::customDNSListOrDefault(
      stored.empty() ? std::nullopt : std::optional<std::string>(stored));
  if (auto list = connsettings::engineCustomDNS(o.Prefs->DNSAuto(), custom)) o.Engine->SetTunCustomDNS(*list);
  o.Engine->SetTunDNSFallback(o.Prefs->TunDNSIranFallback());
}

engine::ExitFunc exitCallback(const SharedPtr& self, std::uint64_t run) {
  std::weak_ptr<ConnectionFlow::Shared> weak = self;
  return [weak, run](const std::optional<base::Error>&) {
    auto s = weak.lock();
    if (!s) return;
    {
      std::lock_guard lock(s->mu);
      if (s->run != run) return;  // stopped on purpose, or an older run
      if (!s->opts.Selection->ChangeState(ConnState::Connected, ConnState::Idle)) {
        // Still connecting: the connect task takes it from here.
        s->runEnded = true;
        base::Log("[INFO] sing-box exited before the connection was reported");
        return;
      }
      s->run = 0;
      setIdleLocked(s);
    }
    s->tasks.Go([s](const base::Context&) { flushPresence(s); });
  };
}

void connectTask(const SharedPtr& self, const base::Context& ctx, const std::string& requestedID,
                 engine::Mode mode, std::uint64_t gen, const Done& done) {
  const FlowOptions& o = self->opts;
  std::vector<std::string> apps;
  if (mode == engine::Mode::AppVPN && o.Prefs != nullptr) apps = applist::parseAppList(o.Prefs->AppVPNApps());

  base::Result<api::ConfigItem> begun = base::Fail(base::ErrCanceled());
  {
    std::lock_guard lock(self->mu);
    if (self->generation == gen && !ctx.Done()) {
      begun = o.Selection->BeginConnect(requestedID, [&](const api::ConfigItem&) -> base::Status {
        if (mode == engine::Mode::AppVPN && apps.empty()) return base::Fail(ErrAppListEmpty());
        return {};
      });
    }
    if (begun) {
      postStateLocked(self, ConnState::Connecting);
    } else if (begun.error().Is(app::ErrNoSelectedServer())) {
      postDialogLocked(self, {Dialog::Kind::Info, "Korvane", i18n::Tr("dialog.select_or_enter")});
    } else if (begun.error().Is(ErrAppListEmpty())) {
      postDialogLocked(self, {Dialog::Kind::Info, "Korvane", i18n::Tr("dialog.appvpn.empty_apps")});
    }
  }
  if (!begun) return finish(self, done, base::Fail(begun.error()));
  const api::ConfigItem server = *begun;

  auto fail = [&](const base::Error& err, std::optional<Dialog> dialog) {
    {
      std::lock_guard lock(self->mu);
      if (dialog) postDialogLocked(self, std::move(*dialog));
      setIdleLocked(self);
    }
    flushPresence(self);
    finish(self, done, base::Fail(err));
  };
  auto cancelled = [&] {
    std::lock_guard lock(self->mu);
    return self->generation != gen || ctx.Done();
  };

  if (mode == engine::Mode::AppVPN) o.Engine->SetTunIncludeApps(apps);
  setPresence(self, "Connecting", server.Name);

  auto step = [&](ConnectStep which, bool begins) {
    if (o.OnStep) o.OnStep(which, begins);
  };
  step(ConnectStep::Probe, true);
  auto probe = sbox::PingRawURL(server.Link, o.ProbeTimeout, 1);
  step(ConnectStep::Probe, false);
  if (cancelled()) return fail(base::ErrCanceled(), std::nullopt);
  if (!probe) {
    return fail(base::Error::Wrap("server is unreachable: %w", probe.error()),
                Dialog{Dialog::Kind::Info, i18n::Tr("dialog.connection_failed.title"),
                       i18n::FormatBidiArgs(i18n::Tr("dialog.server_unreachable"), probe.error().Message())});
  }
  step(ConnectStep::Settle, true);
  ctx.WaitFor(10ms);
  step(ConnectStep::Settle, false);
  handDNSToEngine(o);

  std::uint64_t run = 0;
  {
    std::lock_guard lock(self->mu);
    if (self->generation == gen && !ctx.Done()) {
      run = ++self->lastRun;
      self->run = run;
      self->runEnded = false;
    }
  }
  if (run == 0) return fail(base::ErrCanceled(), std::nullopt);

  auto started = o.Engine->Start(server.Link, o.HTTPPort, o.SOCKSPort, mode, exitCallback(self, run));
  if (started) {
    // Remembered and announced before the state says connected; the engine
    // may end meanwhile, which the exit callback records for the step below.
    if (o.Prefs != nullptr && o.AccountName) o.Prefs->SaveLastConnectedServer(o.AccountName(), server.Link);
    setPresence(self, "Connected", server.Name);
  }

  std::unique_lock lock(self->mu);
  const bool stopped = self->generation != gen || ctx.Done();
  const bool ended = self->runEnded;
  if (started && !stopped && !ended &&
      o.Selection->ChangeState(ConnState::Connecting, ConnState::Connected)) {
    startStatsLocked(self, o.Engine->Snapshot());
    postStateLocked(self, ConnState::Connected);
    lock.unlock();
    return finish(self, done, {});
  }
  self->run = 0;
  lock.unlock();
  if (stopped) {
    // A log-out or quit that came before the start took hold.
    if (started) o.Engine->Stop();
    return fail(base::ErrCanceled(), std::nullopt);
  }
  if (!started) return fail(started.error(), Dialog{Dialog::Kind::Error, "", started.error().Message()});
  // The engine ended while the connect was being reported.
  fail(ErrEndedAtStart(), std::nullopt);
}

}  // namespace

ConnectionFlow::ConnectionFlow(FlowOptions options, Observer& observer)
    : shared_(std::make_shared<Shared>(std::move(options), observer)) {}

ConnectionFlow::~ConnectionFlow() { Shutdown(); }

void ConnectionFlow::Connect(std::string requestedID, engine::Mode mode, Done done) {
  auto self = shared_;
  std::uint64_t gen = 0;
  {
    std::lock_guard lock(self->mu);
    gen = self->generation;
  }
  bool queued =
      self->tasks.Go([self, id = std::move(requestedID), mode, gen, done](const base::Context& ctx) {
        connectTask(self, ctx, id, mode, gen, done);
      });
  if (!queued) finish(self, done, base::Fail(base::ErrCanceled()));
}

bool ConnectionFlow::Disconnect(Done done) {
  auto self = shared_;
  {
    std::lock_guard lock(self->mu);
    if (!self->opts.Selection->ChangeState(ConnState::Connected, ConnState::Disconnecting)) return false;
    self->run = 0;  // this end is on purpose: no exit report
    stopStatsLocked(self);
    post(self, [self] { self->observer->OnStatsReset(); });
    postStateLocked(self, ConnState::Disconnecting);
    self->presence = {"Disconnected", "Idle"};
  }
  bool queued = self->tasks.Go([self, done](const base::Context& ctx) {
    flushPresence(self);
    ctx.WaitFor(10ms);
    self->opts.Engine->Stop();
    {
      std::lock_guard lock(self->mu);
      setIdleLocked(self);
    }
    finish(self, done, {});
  });
  if (!queued) {
    // Shutting down: Shutdown stops the engine.
    std::lock_guard lock(self->mu);
    setIdleLocked(self);
  }
  return true;
}

void ConnectionFlow::Cancel(Done done) {
  auto self = shared_;
  {
    std::lock_guard lock(self->mu);
    ++self->generation;
  }
  bool queued = self->tasks.Go([self, done](const base::Context& ctx) {
    self->opts.Engine->Stop();
    bool wentIdle = false;
    {
      std::unique_lock lock(self->mu);
      if (self->opts.Selection->ChangeState(ConnState::Connected, ConnState::Idle)) {
        self->run = 0;
        setIdleLocked(self);
        wentIdle = true;
      }
      // A connect or disconnect in flight goes idle by itself once the stop
      // has reached it.
      auto isIdle = [&] { return self->opts.Selection->State() == ConnState::Idle || ctx.Done(); };
      if (!self->idle.wait_for(lock, 5s, isIdle)) {
        lock.unlock();
        return finish(self, done, base::Fail("connection did not stop in time"));
      }
    }
    if (wentIdle) flushPresence(self);
    finish(self, done, {});
  });
  if (!queued) finish(self, done, base::Fail(base::ErrCanceled()));
}

void ConnectionFlow::Shutdown(std::chrono::milliseconds bound) {
  auto self = shared_;
  {
    std::lock_guard lock(self->mu);
    if (self->closed) return;
    self->closed = true;
    ++self->generation;
  }
  // Ends a start in progress as well as a running engine.
  self->opts.Engine->Stop();
  {
    std::lock_guard lock(self->mu);
    if (self->opts.Selection->ChangeState(ConnState::Connected, ConnState::Idle)) {
      self->run = 0;
      setIdleLocked(self);
    }
    self->idle.notify_all();
  }
  self->tasks.Close(bound);
  // A connect task let go after the bound may have started an engine since.
  self->opts.Engine->Stop();
  {
    std::lock_guard lock(self->mu);
    stopStatsLocked(self);
    self->run = 0;
    self->opts.Selection->SetState(ConnState::Idle);
  }
  self->open.store(false);
}

ConnState ConnectionFlow::State() const { return shared_->opts.Selection->State(); }

}  // namespace korvane::connflow
