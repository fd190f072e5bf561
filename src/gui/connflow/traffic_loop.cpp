#include "gui/connflow/traffic_loop.hpp"

#include <utility>

namespace korvane::connflow {

TrafficLoop::~TrafficLoop() { Stop(); }

bool TrafficLoop::Start(base::TaskGroup& group, std::string addr, std::string secret, Sink sink,
                        std::chrono::milliseconds period) {
  // Under the lock throughout, so two starts leave exactly one loop.
  std::lock_guard lock(mu_);
  if (auto old = std::exchange(cancel_, {})) old();
  if (addr.empty()) return false;
  auto [ctx, cancel] = base::Context::WithCancel(group.Ctx());
  bool started = group.Go([ctx, addr = std::move(addr), secret = std::move(secret), sink = std::move(sink),
                           period](const base::Context&) {
    auto next = base::Clock::now() + period;
    while (!ctx.WaitFor(next - base::Clock::now())) {
      next += period;
      auto stats = traffic::fetchTrafficStats(ctx, addr, secret);
      if (stats && !ctx.Done()) sink(*stats);
      // A read slower than the period skips the ticks it missed.
      if (auto now = base::Clock::now(); next < now) next = now + period;
    }
  });
  if (!started) {
    cancel();
    return false;
  }
  cancel_ = std::move(cancel);
  return true;
}

void TrafficLoop::Stop() {
  base::CancelFunc cancel;
  {
    std::lock_guard lock(mu_);
    cancel = std::exchange(cancel_, {});
  }
  if (cancel) cancel();
}

bool TrafficLoop::Running() const {
  std::lock_guard lock(mu_);
  return static_cast<bool>(cancel_);
}

}  // namespace korvane::connflow
