// Spawn attributes that give a child a clean signal state: nothing blocked and
// the default action for the signals the client blocks or ignores (the entry
// blocks SIGINT and SIGTERM in every thread for its shutdown task).
#pragma once

#include <spawn.h>

namespace korvane::utils {

class CleanSignalAttributes {
 public:
  CleanSignalAttributes();
  ~CleanSignalAttributes();
  CleanSignalAttributes(const CleanSignalAttributes&) = delete;
  CleanSignalAttributes& operator=(const CleanSignalAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace korvane::utils
