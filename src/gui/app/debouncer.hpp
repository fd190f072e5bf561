// Coalesces a burst of requests into one run on the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <source_location>

namespace korvane::app {

class Debouncer {
 public:
  // Its timer lives on the main thread; needs the application object. Any
  // thread.
  Debouncer();
  // Cancels a pending run. Any thread.
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  // Replaces the pending function and restarts the delay: fn runs once on the
  // main thread, one delay after the last Do of a burst, inside the UI
  // failure guard. Any thread.
  void Do(std::chrono::milliseconds delay, std::function<void()> fn,
          std::source_location where = std::source_location::current());

  // Drops the pending run, if any. Any thread.
  void Cancel();

  struct State;  // internal

 private:
  std::shared_ptr<State> state_;
};

}  // namespace korvane::app
