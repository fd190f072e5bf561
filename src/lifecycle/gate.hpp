// The attempt gate: at most one connection attempt owns the engine at a time.
// Every begin and cancel advances a revision so that work planned for an older
// state can tell it has been overtaken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/context.hpp"
#include "base/error.hpp"

namespace korvane::lifecycle {

struct Owner {
  std::uint64_t Connection = 0;  // a retry keeps the connection it retries
  std::uint64_t Attempt = 0;     // unique per begun attempt
  bool operator==(const Owner&) const = default;
};

// Permission to begin a follow-up attempt of the same connection.
struct Retry {
  std::uint64_t Revision = 0;
  std::uint64_t Connection = 0;
};

// "already connected or stopping", compared by identity with Error::Is.
const base::Error& ErrAlreadyConnectedOrStopping();

class Gate;

// One connection attempt. Shared by reference, never reused. All methods: any
// thread.
class Attempt {
 public:
  Attempt(lifecycle::Owner owner, std::pair<base::Context, base::CancelFunc> ctx);

  const lifecycle::Owner& Owner() const { return owner_; }
  const base::Context& Context() const { return ctx_; }
  // Fires the started signal; later calls do nothing.
  void Started();
  void Cancel() const { cancel_(); }
  bool Cleaned() const { return cleaned_.load(); }

 private:
  friend class Gate;
  void waitStarted();

  const lifecycle::Owner owner_;
  const base::Context ctx_;
  const base::CancelFunc cancel_;
  std::mutex startMu_;
  std::condition_variable startCv_;
  bool started_ = false;
  std::mutex stop_;  // serialises Finish on this attempt
  std::atomic<bool> cleaned_{false};
};

using AttemptPtr = std::shared_ptr<Attempt>;

// All methods: any thread.
class Gate {
 public:
  // Fails with the cancellation error for an outdated retry, then with
  // ErrAlreadyConnectedOrStopping while an attempt is current.
  base::Result<AttemptPtr> Begin(std::optional<Retry> retry = std::nullopt);
  bool Current(const AttemptPtr& attempt) const;
  std::uint64_t Revision() const;
  std::optional<Retry> RetryFor(const AttemptPtr& attempt) const;
  // Advances the revision and cancels the current attempt, which stays current.
  AttemptPtr Cancel();
  void Abandon(const AttemptPtr& attempt);
  // Waits for the attempt's start to unwind, then runs cleanup once; after runs
  // only for the call that cleaned. A failed cleanup keeps the attempt current.
  base::Status Finish(const AttemptPtr& attempt, const std::function<base::Status()>& cleanup,
                      const std::function<void()>& after = {});

 private:
  mutable std::mutex mu;
  std::uint64_t revision = 0;
  AttemptPtr current;
};

}  // namespace korvane::lifecycle
