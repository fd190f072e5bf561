// A process-wide value that tests replace for a while: the seams (command
// runner, environment) of packages that call outside programs.
#pragma once

#include <mutex>
#include <utility>

namespace korvane::base {

template <class T>
class Replaceable {
 public:
  explicit Replaceable(T initial) : value_(std::move(initial)) {}

  // A copy of the current value. Any thread.
  T Get() const {
    std::lock_guard lock(mu_);
    return value_;
  }

  // Installs a value until it goes away, then restores the previous one.
  class Scope {
   public:
    Scope(Replaceable& slot, T value) : slot_(slot) {
      std::lock_guard lock(slot_.mu_);
      previous_ = std::exchange(slot_.value_, std::move(value));
    }
    ~Scope() {
      std::lock_guard lock(slot_.mu_);
      slot_.value_ = std::move(previous_);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Replaceable& slot_;
    T previous_;
  };

 private:
  mutable std::mutex mu_;
  T value_;
};

}  // namespace korvane::base
