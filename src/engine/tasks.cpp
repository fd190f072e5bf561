// The per-run tasks: the log pump, the exit watcher and the late rollback.
#include "base/log.hpp"
#include "base/text.hpp"
#include "engine/manager_state.hpp"
#include "lifecycle/exec.hpp"

namespace korvane::engine {
namespace {

// Waits for the process's end; false when the manager's tasks are being
// closed first.
bool waitEnded(const base::Context& ctx, const lifecycle::Signal& ended) {
  lifecycle::WaitEither(ended.AsContext(), ctx, base::Clock::duration::max());
  return ended.HasFired();
}

}  // namespace

void startLogPump(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                  const std::shared_ptr<sbox::Handle>& handle, const RunRequest& request,
                  lifecycle::Signal logDone) {
  auto scanner = handle->LogScanner();
  if (!scanner) {
    logDone.Fire();
    return;
  }
  const bool started = spawn(self, [self, attempt, scanner, request, logDone](const base::Context&) {
    bool fallbackTried = false;
    while (auto line = scanner->Next()) {
      if (line->find(lifecycle::kSupervisorMarker) != std::string::npos) continue;
      const std::string folded = base::ToLowerASCII(*line);
      if (folded.find("deprecated") != std::string::npos) continue;
      base::Log("%s", *line);
      if (request.mode != Mode::TUN || fallbackTried ||
          folded.find("read tun: not pollable") == std::string::npos)
        continue;
      fallbackTried = true;
      std::lock_guard lock(self->mu);
      if (self->active != attempt || attempt->Context().Done()) continue;
      self->recoveringTun = true;
      if (!spawn(self, [self, attempt, request](const base::Context&) {
            recoverTunNotPollable(self, attempt, request);
          })) {
        self->recoveringTun = false;
      }
    }
    logDone.Fire();
  });
  if (!started) logDone.Fire();
}

void startExitWatcher(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                      const std::shared_ptr<sbox::Handle>& handle, lifecycle::Signal logDone,
                      ExitFunc onExit) {
  spawn(self, [self, attempt, handle, logDone, onExit](const base::Context& ctx) {
    if (!waitEnded(ctx, handle->Done()) || !waitEnded(ctx, logDone)) return;
    // Cancelling the attempt (a stop) ends the engine too: that end was asked
    // for and is no exit to report, though this task may get to finishing the
    // attempt before the stop does.
    const bool askedToEnd = attempt->Context().Done();
    {
      std::lock_guard lock(self->mu);
      if (self->active == attempt && self->recoveringTun) return;
    }
    const std::optional<base::Error> waitErr = handle->WaitErr();
    if (waitErr) base::Log("[sing-box exited] err=%v", *waitErr);
    const std::string output = handle->LastOutput();
    if (const std::string_view last = base::TrimSpace(output); !last.empty()) {
      base::Log("[sing-box output]\n%s", last);
    }
    auto st = self->gate.Finish(
        attempt, [self, attempt] { return finishAttempt(self, attempt); },
        [onExit, waitErr, askedToEnd] {
          if (onExit && !askedToEnd) onExit(waitErr);
        });
    if (!st) base::Log("[cleanup incomplete] %v", st.error());
  });
}

void startLateRollback(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                       const std::shared_ptr<sbox::Handle>& handle, std::function<void()> report) {
  spawn(self, [self, attempt, handle, report = std::move(report)](const base::Context& ctx) {
    if (!waitEnded(ctx, handle->Done())) return;
    auto st = self->gate.Finish(
        attempt, [self, attempt] { return finishAttempt(self, attempt); }, report);
    if (!st) base::Log("[late rollback incomplete] %v", st.error());
  });
}

}  // namespace korvane::engine
