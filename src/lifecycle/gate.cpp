#include "lifecycle/gate.hpp"

namespace korvane::lifecycle {

const base::Error& ErrAlreadyConnectedOrStopping() {
  static const base::Error err("already connected or stopping");
  return err;
}

Attempt::Attempt(lifecycle::Owner owner, std::pair<base::Context, base::CancelFunc> ctx)
    : owner_(owner), ctx_(std::move(ctx.first)), cancel_(std::move(ctx.second)) {}

void Attempt::Started() {
  std::lock_guard lock(startMu_);
  if (!started_) {
    started_ = true;
    startCv_.notify_all();
  }
}

void Attempt::waitStarted() {
  std::unique_lock lock(startMu_);
  startCv_.wait(lock, [this] { return started_; });
}

base::Result<AttemptPtr> Gate::Begin(std::optional<Retry> retry) {
  std::lock_guard lock(mu);
  if (retry && retry->Revision != revision) {
    return base::Fail(base::ErrCanceled());
  }
  if (current) {
    return base::Fail(ErrAlreadyConnectedOrStopping());
  }
  ++revision;
  lifecycle::Owner owner{revision, revision};
  if (retry) {
    owner.Connection = retry->Connection;
  }
  // A fresh context: an attempt outlives whatever request began it.
  current = std::make_shared<Attempt>(owner, base::Context::WithCancel(base::Context::Background()));
  return current;
}

bool Gate::Current(const AttemptPtr& attempt) const {
  std::lock_guard lock(mu);
  return attempt && attempt == current;
}

std::uint64_t Gate::Revision() const {
  std::lock_guard lock(mu);
  return revision;
}

std::optional<Retry> Gate::RetryFor(const AttemptPtr& attempt) const {
  std::lock_guard lock(mu);
  if (!attempt || attempt != current || attempt->Context().Done()) {
    return std::nullopt;
  }
  return Retry{revision, attempt->Owner().Connection};
}

AttemptPtr Gate::Cancel() {
  std::lock_guard lock(mu);
  ++revision;
  if (current) {
    current->Cancel();
  }
  return current;
}

void Gate::Abandon(const AttemptPtr& attempt) {
  std::lock_guard lock(mu);
  if (!attempt || attempt != current) {
    return;
  }
  attempt->Cancel();
  attempt->cleaned_.store(true);
  current.reset();
}

base::Status Gate::Finish(const AttemptPtr& attempt, const std::function<base::Status()>& cleanup,
                          const std::function<void()>& after) {
  if (!attempt || attempt->Cleaned()) {
    return {};
  }
  attempt->waitStarted();
  std::lock_guard stop(attempt->stop_);
  if (attempt->Cleaned() || !Current(attempt)) {
    return {};
  }
  attempt->Cancel();
  if (cleanup) {
    if (auto st = cleanup(); !st) {
      return st;
    }
  }
  attempt->cleaned_.store(true);
  // The attempt leaves the gate even when the after action throws.
  struct Leave {
    Gate& gate;
    const AttemptPtr& attempt;
    ~Leave() { gate.Abandon(attempt); }
  } leave{*this, attempt};
  if (after) {
    after();
  }
  return {};
}

}  // namespace korvane::lifecycle
