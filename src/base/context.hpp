// Cancellation and deadlines for background work. A Context is a cheap shared
// handle; children end when their parent ends. Err() is empty while the
// context is live and then holds the cancellation error or the deadline error,
// both fixed values that compare with Error::Is.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.hpp"

namespace korvane::base {

// "context canceled"
const Error& ErrCanceled();
// "context deadline exceeded"
const Error& ErrDeadlineExceeded();

using Clock = std::chrono::steady_clock;

class Context;

// Ends its context with ErrCanceled. Calling it again, or after the context
// ended by itself, does nothing. Any thread.
class CancelFunc {
 public:
  CancelFunc() = default;
  void operator()() const;
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  friend class Context;
  explicit CancelFunc(std::shared_ptr<void> state) : state_(std::move(state)) {}
  std::shared_ptr<void> state_;
};

// Unregisters a wake-up callback when destroyed.
class Registration {
 public:
  Registration() = default;
  Registration(Registration&&) noexcept = default;
  Registration& operator=(Registration&&) noexcept;
  ~Registration();
  void Reset();

 private:
  friend class Context;
  Registration(std::weak_ptr<void> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
  std::weak_ptr<void> state_;
  std::uint64_t id_ = 0;
};

class Context {
 public:
  // A context that never ends.
  static Context Background();

  // All methods: any thread.
  static std::pair<Context, CancelFunc> WithCancel(const Context& parent);
  static std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
  static std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout);

  bool Done() const;
  // Empty while live; afterwards ErrCanceled() or ErrDeadlineExceeded().
  std::optional<Error> Err() const;
  std::optional<Clock::time_point> Deadline() const;

  // Blocks until the context ends and its OnDone callbacks have run.
  void Wait() const;
  // Blocks until the context ends or the timeout passes; true when it ended.
  bool WaitFor(Clock::duration timeout) const;

  // Calls fn once when the context ends (at once, on this thread, when it has
  // already ended; otherwise on the thread that ends it). fn must not block.
  // Destroying the registration before then unregisters fn.
  [[nodiscard]] Registration OnDone(std::function<void()> fn) const;

  struct State;  // internal

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace korvane::base
