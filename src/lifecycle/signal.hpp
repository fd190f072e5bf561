// A one-shot event that many threads can wait on. Copies share one event.
#pragma once

#include <utility>

#include "base/context.hpp"

namespace korvane::lifecycle {

class Signal {
 public:
  // An event that has not fired.
  Signal();
  // An event that has already fired.
  static Signal Fired();

  // All methods: any thread.
  void Fire() const;
  bool HasFired() const;
  void Wait() const;
  // True when it fired within timeout.
  bool WaitFor(base::Clock::duration timeout) const;
  // A context that ends when the event fires, for waiting on it together with
  // other contexts.
  const base::Context& AsContext() const { return ctx_; }

 private:
  explicit Signal(std::pair<base::Context, base::CancelFunc> ctx);
  base::Context ctx_;
  base::CancelFunc fire_;
};

// Waits until the first of a and b ends or timeout passes (never with
// Clock::duration::max()); true when one ended.
bool WaitEither(const base::Context& a, const base::Context& b, base::Clock::duration timeout);

}  // namespace korvane::lifecycle
