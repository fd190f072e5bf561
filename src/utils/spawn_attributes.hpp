// Spawn attributes that give a child a clean signal state: nothing blocked and
// the default action for the signals the client blocks or ignores (the entry
// blocks SIGINT and SIGTERM in every thread for its shutdown task).
#pragma once

#include <spawn.h>

#include <string>
#include <vector>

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

// The argument and environment arrays of a child: name and args as given, and
// the environment of ChildEnvironment. Keeps the texts they point into.
class ChildArguments {
 public:
  ChildArguments(const std::string& name, const std::vector<std::string>& args);
  ChildArguments(const ChildArguments&) = delete;
  ChildArguments& operator=(const ChildArguments&) = delete;

  char* const* argv() { return argv_.data(); }
  char* const* envp() { return envp_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> argv_;
  std::vector<std::string> env_;
  std::vector<char*> envp_;
};

}  // namespace korvane::utils
