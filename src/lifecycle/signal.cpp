#include "lifecycle/signal.hpp"

namespace korvane::lifecycle {

Signal::Signal() : Signal(base::Context::WithCancel(base::Context::Background())) {}

Signal::Signal(std::pair<base::Context, base::CancelFunc> ctx)
    : ctx_(std::move(ctx.first)), fire_(std::move(ctx.second)) {}

Signal Signal::Fired() {
  Signal s;
  s.Fire();
  return s;
}

void Signal::Fire() const { fire_(); }
bool Signal::HasFired() const { return ctx_.Done(); }
void Signal::Wait() const { ctx_.Wait(); }
bool Signal::WaitFor(base::Clock::duration timeout) const { return ctx_.WaitFor(timeout); }

bool WaitEither(const base::Context& a, const base::Context& b, base::Clock::duration timeout) {
  auto [either, cancel] = base::Context::WithCancel(a);
  base::Registration reg = b.OnDone([cancel] { cancel(); });
  bool ended = true;
  if (timeout == base::Clock::duration::max()) {
    either.Wait();
  } else {
    ended = either.WaitFor(timeout);
  }
  cancel();
  return ended;
}

}  // namespace korvane::lifecycle
