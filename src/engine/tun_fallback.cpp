// Restarting a TUN run on the next network stack when the engine reports
// that its stack cannot poll the interface.
#include <array>

#include "base/format.hpp"
#include "base/log.hpp"
#include "engine/manager_state.hpp"

namespace korvane::engine {
namespace {

constexpr std::array<const char*, 3> kStacks = {"gvisor", "mixed", "system"};

// The stack after current; an unknown one is followed by the first.
std::optional<std::string> nextStack(const std::string& current) {
  for (std::size_t i = 0; i < kStacks.size(); ++i) {
    if (current == kStacks[i]) {
      if (i + 1 == kStacks.size()) return std::nullopt;
      return kStacks[i + 1];
    }
  }
  return kStacks[0];
}

}  // namespace

void recoverTunNotPollable(const StatePtr& self, const lifecycle::AttemptPtr& attempt, RunRequest request) {
  std::unique_lock lock(self->mu);
  if (self->active != attempt) return;
  const std::optional<lifecycle::Retry> retry = self->gate.RetryFor(attempt);
  if (!retry) return;
  auto cleanup = [self, attempt] { return finishAttempt(self, attempt); };

  const std::optional<std::string> next = nextStack(request.stack);
  if (!next) {
    lock.unlock();
    const base::Error failed(
        base::Fmt("vpn mode failed: tun backend %q reported 'read tun: not pollable' and no further fallback "
                  "stack remains",
                  request.stack));
    auto st = self->gate.Finish(attempt, cleanup, [onExit = request.onExit, failed] {
      if (onExit) onExit(failed);
    });
    if (!st) base::Log("[tun cleanup incomplete] %v", st.error());
    return;
  }

  self->tunStackOverride = *next;
  self->recoveringTun = true;
  lock.unlock();
  base::Log("[tun] retrying with fallback stack=%s", *next);
  if (auto st = self->gate.Finish(attempt, cleanup); !st) {
    base::Log("[tun cleanup incomplete] %v", st.error());
    return;
  }
  request.mode = Mode::TUN;
  auto st = start(self, request, retry);
  if (!st && !isCancellation(st.error()) && !st.error().Is(lifecycle::ErrAlreadyConnectedOrStopping())) {
    base::Log("[tun] fallback restart failed: %v", st.error());
  }
}

}  // namespace korvane::engine
