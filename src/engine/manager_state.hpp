// The manager's shared state and its steps, split over the package's files.
// Tasks hold the state by shared pointer, so none outlives what it touches.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/tasks.hpp"
#include "engine/manager.hpp"
#include "lifecycle/gate.hpp"
#include "lifecycle/signal.hpp"
#include "sbox/handle.hpp"

namespace korvane::engine {

using StatePtr = std::shared_ptr<Manager::State>;

// What a run was started with, for its tasks and a stack fallback.
struct RunRequest {
  std::string link;
  int httpPort = 0;
  int socksPort = 0;
  Mode mode = Mode::Proxy;
  std::string stack;  // empty outside the tunnel modes
  ExitFunc onExit;
};

struct Manager::State {
  explicit State(ManagerOptions o) : options(std::move(o)) {}

  const ManagerOptions options;

  bool effectsApplied = false;
  lifecycle::Gate gate;
  lifecycle::AttemptPtr active;
  mutable std::mutex mu;  // guards everything below up to the settings, and effectsApplied
  base::Context ctx = base::Context::Background();
  std::function<void()> cancel;
  std::shared_ptr<sbox::Handle> handle;
  Mode mode = Mode::Proxy;
  int httpPort = 0;
  int socksPort = 0;
  int statsPort = 0;
  std::string statsSecret;
  std::string tunStackOverride;
  bool recoveringTun = false;

  // The window's settings, under a lock of their own that is never held for
  // long, so a setter does not wait for a start.
  mutable std::mutex settingsMu;
  bool tunUseIranFallback = false;
  std::vector<std::string> tunCustomDNS;
  std::vector<std::string> tunIncludeApps;

  // What the window reads: a copy of the run's members, taken under mu each
  // time a holder of mu has finished changing them.
  mutable std::mutex snapshotMu;
  RunSnapshot snapshot;

  // Every background task of the manager (log pumps, exit watchers, stack
  // fallbacks, late rollbacks); closed by the manager's destructor.
  base::TaskGroup tasks;
};

// Copies the run's members into the snapshot. Called with mu held.
void publishLocked(Manager::State& s);

// Runs fn on a task of the manager's group; fn keeps self alive. False once
// the group is closing.
bool spawn(const StatePtr& self, std::function<void(const base::Context&)> fn);

base::Status start(const StatePtr& self, const RunRequest& request, std::optional<lifecycle::Retry> retry);

// The cleanup of every Finish: closes the attempt's run and undoes its effects.
base::Status finishAttempt(const StatePtr& self, const lifecycle::AttemptPtr& attempt);
void applyStopEffects();

// The fixed cancellation error itself, not merely an error that wraps it.
bool isCancellation(const base::Error& err);

void startLogPump(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                  const std::shared_ptr<sbox::Handle>& handle, const RunRequest& request,
                  lifecycle::Signal logDone);
void startExitWatcher(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                      const std::shared_ptr<sbox::Handle>& handle, lifecycle::Signal logDone,
                      ExitFunc onExit);
void startLateRollback(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                       const std::shared_ptr<sbox::Handle>& handle, std::function<void()> report);
void recoverTunNotPollable(const StatePtr& self, const lifecycle::AttemptPtr& attempt, RunRequest request);

}  // namespace korvane::engine
