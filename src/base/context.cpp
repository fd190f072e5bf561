#include "base/context.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace korvane::base {

const Error& ErrCanceled() {
  static const Error e("context canceled");
  return e;
}

const Error& ErrDeadlineExceeded() {
  static const Error e("context deadline exceeded");
  return e;
}

struct Context::State : std::enable_shared_from_this<Context::State> {
  mutable std::mutex mu;
  std::condition_variable cv;
  std::optional<Error> err;
  bool settled = false;  // err is set and every callback has run
  std::optional<Clock::time_point> deadline;
  std::uint64_t nextID = 1;
  std::map<std::uint64_t, std::function<void()>> callbacks;
  Registration parentLink;  // keeps this child registered with its parent

  void end(const Error& why) {
    std::map<std::uint64_t, std::function<void()>> toCall;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = why;
      toCall.swap(callbacks);
    }
    // Waiters return only after the callbacks ran, so a waiter may rely on them.
    for (auto& [id, fn] : toCall) fn();
    {
      std::lock_guard lock(mu);
      settled = true;
    }
    cv.notify_all();
  }
};

namespace {

// One thread ends every context whose deadline passes.
class DeadlineTimer {
 public:
  static DeadlineTimer& Get() {
    static DeadlineTimer* timer = new DeadlineTimer();  // lives for the process
    return *timer;
  }

  void Add(Clock::time_point when, std::weak_ptr<Context::State> state);

 private:
  DeadlineTimer() {
    std::thread([this] { run(); }).detach();
  }
  void run();

  struct Entry {
    Clock::time_point when;
    std::weak_ptr<Context::State> state;
    bool operator>(const Entry& o) const { return when > o.when; }
  };
  std::mutex mu_;
  std::condition_variable cv_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue_;
};

}  // namespace

// Context::State is private; the timer reaches it through this friend-free shim.
void endDeadline(const std::shared_ptr<Context::State>& state);

namespace {

void DeadlineTimer::Add(Clock::time_point when, std::weak_ptr<Context::State> state) {
  {
    std::lock_guard lock(mu_);
    queue_.push(Entry{when, std::move(state)});
  }
  cv_.notify_one();
}

void DeadlineTimer::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (queue_.empty()) {
      cv_.wait(lock);
      continue;
    }
    const auto when = queue_.top().when;
    if (Clock::now() < when) {
      cv_.wait_until(lock, when);
      continue;
    }
    auto state = queue_.top().state.lock();
    queue_.pop();
    if (!state) continue;
    lock.unlock();
    endDeadline(state);
    lock.lock();
  }
}

}  // namespace

void endDeadline(const std::shared_ptr<Context::State>& state) { state->end(ErrDeadlineExceeded()); }

void CancelFunc::operator()() const {
  if (auto state = std::static_pointer_cast<Context::State>(state_)) state->end(ErrCanceled());
}

Registration& Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    Reset();
    state_ = std::move(other.state_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

Registration::~Registration() { Reset(); }

void Registration::Reset() {
  if (auto state = std::static_pointer_cast<Context::State>(state_.lock())) {
    std::lock_guard lock(state->mu);
    state->callbacks.erase(id_);
  }
  state_.reset();
  id_ = 0;
}

Context Context::Background() {
  static const Context background(std::make_shared<State>());
  return background;
}

std::pair<Context, CancelFunc> Context::WithCancel(const Context& parent) {
  auto child = std::make_shared<State>();
  {
    std::lock_guard lock(parent.state_->mu);
    child->deadline = parent.state_->deadline;
  }
  // The child reports the parent's own error (cancel or deadline).
  std::weak_ptr<State> weak = child;
  std::weak_ptr<State> weakParent = parent.state_;
  auto link = parent.OnDone([weak, weakParent] {
    auto c = weak.lock();
    if (!c) return;
    auto p = weakParent.lock();
    std::optional<Error> why;
    if (p) {
      std::lock_guard lock(p->mu);
      why = p->err;
    }
    c->end(why.value_or(ErrCanceled()));
  });
  std::lock_guard lock(child->mu);
  child->parentLink = std::move(link);
  return {Context(child), CancelFunc(std::static_pointer_cast<void>(child))};
}

std::pair<Context, CancelFunc> Context::WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto [ctx, cancel] = WithCancel(parent);
  {
    std::lock_guard lock(ctx.state_->mu);
    if (ctx.state_->deadline && *ctx.state_->deadline <= deadline) return {ctx, cancel};
    ctx.state_->deadline = deadline;
  }
  if (Clock::now() >= deadline) {
    ctx.state_->end(ErrDeadlineExceeded());
  } else {
    DeadlineTimer::Get().Add(deadline, ctx.state_);
  }
  return {ctx, cancel};
}

std::pair<Context, CancelFunc> Context::WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

bool Context::Done() const {
  std::lock_guard lock(state_->mu);
  return state_->err.has_value();
}

std::optional<Error> Context::Err() const {
  std::lock_guard lock(state_->mu);
  return state_->err;
}

std::optional<Clock::time_point> Context::Deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

void Context::Wait() const {
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [this] { return state_->settled; });
}

bool Context::WaitFor(Clock::duration timeout) const {
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [this] { return state_->settled; });
}

Registration Context::OnDone(std::function<void()> fn) const {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->err) {
      id = state_->nextID++;
      state_->callbacks.emplace(id, std::move(fn));
    }
  }
  if (id == 0) {
    fn();
    return Registration();
  }
  return Registration(std::static_pointer_cast<void>(state_), id);
}

}  // namespace korvane::base
