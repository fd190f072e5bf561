// Helpers for tests that run real child processes: small shell scripts as
// stand-in programs, scoped environment changes, and leak checks.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvane::testsupport {

// Writes an executable "#!/bin/sh" script named name into dir; returns its path.
std::filesystem::path WriteScript(const std::filesystem::path& dir, const std::string& name,
                                  const std::string& body);

// Shell text that runs onTerm at SIGTERM at once (a trap waits for a
// foreground command, so the loop waits on a background sleep instead), then
// idles. Put setup lines after it: the trap is in place before they run.
std::string TrapThenIdle(const std::string& onTerm);

// The number of open descriptors of this process.
int CountOpenFds();

// Sets (or with nullopt unsets) an environment variable and restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Puts dir first on PATH for the fixture's life.
class ScopedPathPrefix {
 public:
  explicit ScopedPathPrefix(const std::filesystem::path& dir);

 private:
  ScopedEnv env_;
};

// Polls pred every 10 ms for up to timeout; true when it held.
bool Eventually(const std::function<bool()>& pred, int timeoutMs = 5000);

// True while a process with this pid exists and is not a zombie.
bool ProcessAlive(int pid);

}  // namespace korvane::testsupport
