#include "base/tasks.hpp"

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

#include "base/log.hpp"

namespace korvane::base {

struct TaskGroup::State {
  State(Context c, CancelFunc f) : ctx(std::move(c)), cancel(std::move(f)) {}
  Context ctx;
  CancelFunc cancel;
  mutable std::mutex mu;
  std::condition_variable changed;
  bool closing = false;
  struct Task {
    std::thread thread;
    bool done = false;
  };
  std::list<Task> tasks;  // guarded by mu; stable iterators for the tasks themselves
  std::size_t running = 0;

  // Joins finished tasks; their threads are about to return. Called with mu held.
  void reapLocked(std::unique_lock<std::mutex>& lock) {
    std::list<Task> finished;
    for (auto it = tasks.begin(); it != tasks.end();) {
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), tasks, it);
      it = next;
    }
    if (finished.empty()) return;
    lock.unlock();
    const auto self = std::this_thread::get_id();
    for (auto& t : finished) {
      if (!t.thread.joinable()) continue;
      // The last owner may drop the group from inside one of its tasks.
      if (t.thread.get_id() == self) {
        t.thread.detach();
      } else {
        t.thread.join();
      }
    }
    lock.lock();
  }
};

TaskGroup::TaskGroup(const Context& parent) {
  auto [ctx, cancel] = Context::WithCancel(parent);
  state_ = std::make_shared<State>(std::move(ctx), std::move(cancel));
}

TaskGroup::~TaskGroup() { Close(); }

Context TaskGroup::Ctx() const { return state_->ctx; }

std::size_t TaskGroup::Running() const {
  std::lock_guard lock(state_->mu);
  return state_->running;
}

bool TaskGroup::Go(std::function<void(const Context&)> fn) {
  std::unique_lock lock(state_->mu);
  if (state_->closing) return false;
  state_->reapLocked(lock);
  if (state_->closing) return false;
  auto task = state_->tasks.emplace(state_->tasks.end());
  ++state_->running;
  // The task holds the shared state, never the group object.
  task->thread = std::thread([state = state_, task, fn = std::move(fn)] {
    try {
      fn(state->ctx);
    } catch (const std::exception& e) {
      Log("[WARN] background task failed: %v", e.what());
    } catch (...) {
      Log("[WARN] background task failed");
    }
    std::lock_guard done(state->mu);
    task->done = true;
    --state->running;
    state->changed.notify_all();
  });
  return true;
}

bool TaskGroup::Close(std::chrono::milliseconds bound) {
  auto& s = *state_;
  {
    std::lock_guard lock(s.mu);
    s.closing = true;
  }
  s.cancel();

  std::unique_lock lock(s.mu);
  const auto self = std::this_thread::get_id();
  const auto selfRunning = [&] {
    for (const auto& t : s.tasks) {
      if (!t.done && t.thread.get_id() == self) return std::size_t{1};
    }
    return std::size_t{0};
  };
  const std::size_t own = selfRunning();
  const bool finished = s.changed.wait_for(lock, bound, [&] { return s.running == own; });
  s.reapLocked(lock);
  if (!finished) {
    Log("[WARN] %v background task(s) still running after %vms; letting them go", s.running - own,
        bound.count());
  }
  // Whatever still runs (a straggler, or the caller itself) is let go; it
  // holds the shared state, so nothing it touches here is freed.
  for (auto& t : s.tasks) {
    if (!t.done && t.thread.joinable()) t.thread.detach();
  }
  return finished;
}

}  // namespace korvane::base
