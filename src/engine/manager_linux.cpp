#include <chrono>

#include "base/format.hpp"
#include "base/log.hpp"
#include "engine/manager.hpp"
#include "engine/manager_state.hpp"
#include "engine/ports.hpp"
#include "notify/notify.hpp"
#include "sbox/builders.hpp"
#include "sbox/tun.hpp"
#include "sysproxy/sysproxy.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::engine {
namespace {

// How far a start got, for its rollback.
struct Progress {
  std::shared_ptr<sbox::Handle> handle;
  bool effects = false;
};

std::string connectedBody(Mode mode, int httpPort, int socksPort) {
  switch (mode) {
    case Mode::TUN:
      return "TUN mode active";
    case Mode::AppVPN:
      return "App VPN mode active";
    default:
      return base::Fmt("HTTP 127.0.0.1:%d | SOCKS 127.0.0.1:%d", httpPort, socksPort);
  }
}

// The start proper, under mu: link, ports, configuration, engine, effects.
base::Status startLocked(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                         const RunRequest& request, Progress& progress) {
  Manager::State& s = *self;
  auto link = urlparse::ParseLink(request.link);
  if (!link) return base::Fail(base::Errorf("parse link: %w", link.error()));

  // Every port of the run differs from the ones chosen before it.
  const PortPicker& pick = s.options.PickPort;
  auto http = pickFreePort(request.httpPort, pick);
  if (!http) return base::Fail(base::Errorf("pick http port: %w", http.error()));
  auto socks = pickFreePort(request.socksPort, pick, {*http});
  if (!socks) return base::Fail(base::Errorf("pick socks port: %w", socks.error()));
  auto ports = ensurePorts({.HTTP = *http, .SOCKS = *socks}, pick);
  if (!ports) return base::Fail(base::Errorf("ensure free ports: %w", ports.error()));
  auto stats = pickFree(pick, {ports->HTTP, ports->SOCKS});
  if (!stats) return base::Fail(base::Errorf("pick stats port: %w", stats.error()));

  sbox::OptionalTun tun;
  RunRequest run = request;
  if (request.mode == Mode::TUN || request.mode == Mode::AppVPN) {
    tun = sbox::DefaultTunOptions();
    {
      std::lock_guard settings(s.settingsMu);
      tun->UseIranFallback = s.tunUseIranFallback;
      tun->CustomDNS = s.tunCustomDNS;
      if (request.mode == Mode::AppVPN) tun->IncludeApps = s.tunIncludeApps;
    }
    if (!s.tunStackOverride.empty()) tun->Stack = s.tunStackOverride;
    base::Log("[tun] using stack=%s", tun->Stack);
    run.stack = tun->Stack;
  }
  run.httpPort = ports->HTTP;
  run.socksPort = ports->SOCKS;

  auto handle = sbox::NewForLink(*link, {.SOCKS = ports->SOCKS, .HTTP = ports->HTTP, .Stats = *stats}, tun,
                                 s.options.Handle);
  if (!handle) return base::Fail(base::Errorf("build sing-box: %w", handle.error()));
  progress.handle = *handle;

  progress.handle->SetLifecycle(attempt->Owner(), String(request.mode));
  if (auto st = progress.handle->Start(attempt->Context()); !st) {
    attempt->Cancel();
    return base::Fail(base::Errorf("start sing-box: %w", st.error()));
  }

  s.ctx = attempt->Context();
  s.cancel = [attempt] { attempt->Cancel(); };
  s.handle = progress.handle;
  s.active = attempt;
  s.effectsApplied = false;
  s.mode = request.mode;
  s.httpPort = ports->HTTP;
  s.socksPort = ports->SOCKS;
  s.statsPort = progress.handle->Ports.Stats;
  s.statsSecret = progress.handle->Ports.Secret;
  s.recoveringTun = false;

  lifecycle::Signal logDone;
  startLogPump(self, attempt, progress.handle, run, logDone);

  if (request.mode == Mode::Proxy) {
    if (auto st = sysproxy::SetSystemWideProxyHTTP(base::Fmt("127.0.0.1:%d", ports->HTTP)); !st) {
      base::Log("[WARN] set system proxy: %v", st.error());
    }
  } else if (auto st = sysproxy::ResetSystemWideProxy(); !st) {
    base::Log("[WARN] reset system proxy before tun: %v", st.error());
  }
  progress.effects = true;
  s.effectsApplied = true;

  (void)notify::send("Korvane Connected", connectedBody(request.mode, ports->HTTP, ports->SOCKS));

  if (attempt->Context().Done()) return base::Fail(base::ErrCanceled());
  startExitWatcher(self, attempt, progress.handle, logDone, request.onExit);
  return {};
}

void clearRun(Manager::State& s) {
  s.effectsApplied = false;
  s.active.reset();
  s.cancel = nullptr;
  s.handle.reset();
  s.mode = Mode::Proxy;
  s.statsPort = 0;
  s.statsSecret.clear();
}

// Reports a failed retry to the caller, for the newest state of the gate only.
std::function<void()> retryReport(const StatePtr& self, std::optional<lifecycle::Retry> retry,
                                  ExitFunc onExit, base::Error err) {
  if (!retry) return {};
  return [self, retry, onExit = std::move(onExit), err = std::move(err)] {
    if (isCancellation(err) || self->gate.Revision() != retry->Revision + 1) return;
    if (onExit) onExit(base::Errorf("vpn mode failed: %w", err));
  };
}

// Undoes a failed start under mu. False when the handle could not be closed
// and the attempt stays in charge until the late rollback; err then says so.
bool rollback(const StatePtr& self, const lifecycle::AttemptPtr& attempt, const RunRequest& request,
              const Progress& progress, const std::optional<lifecycle::Retry>& retry, base::Error& err) {
  Manager::State& s = *self;
  attempt->Cancel();
  if (progress.handle) {
    if (auto st = progress.handle->CloseErr(); !st) {
      s.active = attempt;
      s.handle = progress.handle;
      s.mode = request.mode;
      s.ctx = attempt->Context();
      s.cancel = [attempt] { attempt->Cancel(); };
      s.effectsApplied = progress.effects;
      err = base::Errorf("%w; rollback incomplete: %v", err, st.error());
      startLateRollback(self, attempt, progress.handle, retryReport(self, retry, request.onExit, err));
      return false;
    }
  }
  if (progress.effects) applyStopEffects();
  if (s.active == attempt) clearRun(s);
  if (!retry) s.gate.Abandon(attempt);
  return true;
}

}  // namespace

bool isCancellation(const base::Error& err) {
  return err.Is(base::ErrCanceled()) && err.Message() == base::ErrCanceled().Message();
}

bool spawn(const StatePtr& self, std::function<void(const base::Context&)> fn) {
  return self->tasks.Go(std::move(fn));
}

void publishLocked(Manager::State& s) {
  RunSnapshot now{.Running = s.active != nullptr,
                  .Mode = s.mode,
                  .HTTPPort = s.statsPort ? s.httpPort : 0,
                  .SOCKSPort = s.statsPort ? s.socksPort : 0,
                  .StatsPort = s.statsPort,
                  .StatsSecret = s.statsPort ? s.statsSecret : std::string()};
  std::lock_guard lock(s.snapshotMu);
  s.snapshot = std::move(now);
}

void applyStopEffects() {
  if (auto st = sysproxy::ResetSystemWideProxy(); !st) base::Log("WARN: reset system proxy: %v", st.error());
  (void)notify::send("Korvane Disconnected", "Stopped");
}

base::Status finishAttempt(const StatePtr& self, const lifecycle::AttemptPtr& attempt) {
  Manager::State& s = *self;
  std::lock_guard lock(s.mu);
  if (!attempt || s.active != attempt) return {};
  if (s.handle) {
    if (auto st = s.handle->CloseErr(); !st) return st;
  }
  if (s.effectsApplied) applyStopEffects();
  clearRun(s);
  publishLocked(s);
  return {};
}

base::Status start(const StatePtr& self, const RunRequest& request, std::optional<lifecycle::Retry> retry) {
  auto begun = self->gate.Begin(retry);
  if (!begun) return base::Fail(begun.error());
  const lifecycle::AttemptPtr attempt = *begun;

  std::optional<base::Error> failure;
  bool rolledBack = false;
  {
    std::lock_guard lock(self->mu);
    Progress progress;
    if (auto st = startLocked(self, attempt, request, progress); !st) {
      base::Error err = st.error();
      rolledBack = rollback(self, attempt, request, progress, retry, err);
      failure = err;
    }
    publishLocked(*self);
  }
  attempt->Started();
  if (!failure) return {};
  if (rolledBack && retry) {
    (void)self->gate.Finish(
        attempt, [] { return base::Status{}; }, retryReport(self, retry, request.onExit, *failure));
  }
  return base::Fail(*failure);
}

Manager::Manager() : Manager(ManagerOptions{}) {}

Manager::Manager(ManagerOptions options) : state_(std::make_shared<State>(std::move(options))) {}

Manager::~Manager() {
  Stop();
  // The run is stopped, so its tasks are about to end; a straggler keeps only
  // the shared state alive.
  (void)state_->tasks.Close(std::chrono::seconds(10));
}

base::Status Manager::Start(const std::string& link, int httpPort, int socksPort, Mode mode,
                            ExitFunc onExit) {
  return start(state_,
               {.link = link,
                .httpPort = httpPort,
                .socksPort = socksPort,
                .mode = mode,
                .stack = {},
                .onExit = std::move(onExit)},
               std::nullopt);
}

void Manager::Stop() {
  const lifecycle::AttemptPtr current = state_->gate.Cancel();
  auto self = state_;
  if (auto st = state_->gate.Finish(current, [self, current] { return finishAttempt(self, current); }); !st) {
    base::Log("[cleanup incomplete] %v", st.error());
  }
}

RunSnapshot Manager::Snapshot() const {
  std::lock_guard lock(state_->snapshotMu);
  return state_->snapshot;
}

std::string Manager::StatsAddr() const {
  const int port = Snapshot().StatsPort;
  return port ? base::Fmt("127.0.0.1:%d", port) : std::string();
}

std::string Manager::StatsSecret() const { return Snapshot().StatsSecret; }

void Manager::SetTunDNSFallback(bool enabled) {
  std::lock_guard lock(state_->settingsMu);
  state_->tunUseIranFallback = enabled;
}

void Manager::SetTunCustomDNS(const std::vector<std::string>& servers) {
  std::lock_guard lock(state_->settingsMu);
  state_->tunCustomDNS = servers;
}

void Manager::SetTunIncludeApps(const std::vector<std::string>& apps) {
  std::lock_guard lock(state_->settingsMu);
  state_->tunIncludeApps = apps;
}

}  // namespace korvane::engine
