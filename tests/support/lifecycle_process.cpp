/*
 * Writes small shell programs, changes environment variables for a scope and reads /proc to count
 * descriptors or judge a process. The PATH prefix is itself an environment scope whose value is
 * worked out from the PATH of that moment, so nested scopes must end in reverse order.
 */
#include "support/lifecycle_process.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace korvane::testsupport {

namespace fs = std::filesystem;

fs::path WriteScript(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path path = dir / name;
  {
    // The inner scope closes the file before the path is returned; Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n" << body << "\n";
  }
  ::chmod(path.c_str(), 0755);
  return path;
}

std::string TrapThenIdle(const std::string& onTerm) {
  // $! is the latest background sleep, ended before onTerm runs. onTerm lands inside single quotes
  // and must not contain one.
  return "trap 'kill $! 2>/dev/null; " + onTerm +
         "' TERM\nidle() { while :; do sleep 0.2 >/dev/null 2>&1 & wait $!; done; }\n";
}

int CountOpenFds() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n - 1;  // the iterator's own descriptor
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    old_ = old;
  }
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

namespace {
std::string prefixed(const fs::path& dir) {
  const char* path = std::getenv("PATH");
  return dir.string() + ":" + (path ? path : "/usr/bin:/bin");
}
}  // namespace

ScopedPathPrefix::ScopedPathPrefix(const fs::path& dir) : env_("PATH", prefixed(dir)) {}

bool Eventually(const std::function<bool()>& pred, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look after the deadline, so even a zero timeout tests the condition once.
  return pred();
}

bool ProcessAlive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  // The command name may itself contain ')', so the last one counts: in "7 (a) b) S 1" the state S
  // is two characters past it.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace korvane::testsupport
