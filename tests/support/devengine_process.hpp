// A child process with its standard output and standard error on one pipe,
// read into memory by a background thread. The destructor kills (SIGKILL)
// and reaps a child that is still running, so a failed test leaves nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testsupport {

class ChildProcess {
 public:
  // argv[0] is the program (searched on PATH when it has no slash); env
  // entries are added to (or replace) the inherited environment.
  static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  std::string Output() const;
  // Waits until the output holds needle; false after timeout or at exit
  // without it.
  bool WaitForOutput(const std::string& needle, std::chrono::milliseconds timeout) const;
  void Signal(int sig) const;
  // The raw wait status, or nothing if the child is still running after
  // timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  bool Running();

 private:
  ChildProcess() = default;
  void readLoop();

  pid_t pid_ = -1;
  int outFd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::thread reader_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::string output_;
  bool eof_ = false;
};

#ifdef KORVANE_BINARY_DIR
// The folder that holds the development engine's sing-box executable (test
// executables get KORVANE_BINARY_DIR from korvane_tests).
inline std::filesystem::path DevEngineDir() {
  return std::filesystem::path(KORVANE_BINARY_DIR) / "tools" / "devengine" / "bin";
}
#endif

// A port that was free a moment ago on 127.0.0.1 (for peers such as v2ray
// that need a number in their configuration before they start).
int FreeLoopbackPort();

// The number in "... started at 127.0.0.1:PORT" for the first line of output
// that contains marker, or 0.
int PortAfter(const std::string& output, const std::string& marker);

}  // namespace korvane::testsupport
