// Background tasks that belong to an owner. The owner closes the group before
// it goes away: the group's context is cancelled and every task is joined, so
// no task can touch an object that has been freed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/context.hpp"

namespace korvane::base {

class TaskGroup {
 public:
  // Tasks see a context that ends when the group closes or parent ends.
  explicit TaskGroup(const Context& parent = Context::Background());
  // Closes with the default bound.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Runs fn on a new thread with the group's context. A failure that escapes
  // fn is logged and the program goes on. Refused (false) once the group is
  // closing. Any thread, tasks of the group included.
  bool Go(std::function<void(const Context&)> fn);

  // The group's context: ends when Close begins. Any thread.
  Context Ctx() const;

  // Number of tasks that have not finished yet. Any thread.
  std::size_t Running() const;

  // Cancels the context, refuses new tasks and joins the running ones,
  // waiting at most bound. True when all of them finished; a task still
  // running after the bound is logged and let go (it keeps only the group's
  // shared state alive). A task of the group that closes its own group is not
  // waited for. Any thread; a second call waits again for what is left.
  bool Close(std::chrono::milliseconds bound = std::chrono::seconds(5));

  struct State;  // internal

 private:
  std::shared_ptr<State> state_;
};

}  // namespace korvane::base
