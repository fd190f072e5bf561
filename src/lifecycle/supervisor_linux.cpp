#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/format.hpp"
#include "lifecycle/exec.hpp"
#include "lifecycle/supervisor.hpp"

extern char** environ;

namespace korvane::lifecycle {

namespace {

constexpr auto kKillGrace = std::chrono::milliseconds(150);

void writeLine(int fd, const std::string& text) {
  std::string line = text + "\n";
  std::size_t off = 0;
  while (off < line.size()) {
    ssize_t n = ::write(fd, line.data() + off, line.size() - off);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    off += static_cast<std::size_t>(n);
  }
}

// The engine's end as seen by the main path; the watcher signals only while
// it has not been seen, so a reaped pid is never signalled.
struct EngineState {
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  pid_t pid = -1;
};

base::Result<pid_t> startEngine(std::span<const std::string> args, int stdoutFd, int stderrFd) {
  std::vector<char*> argv;
  for (const auto& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The control input stays the supervisor's alone.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const std::string program = resolveProgram(args[0]);
  if (program.empty()) {
    posix_spawn_file_actions_destroy(&actions);
    return base::Fail(base::Fmt("exec: %q: executable file not found in $PATH", args[0]));
  }
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return base::Fail(base::Fmt("fork/exec %s: %s", args[0], std::strerror(rc)));
  }
  return pid;
}

// Waits for a byte or the end of the control input (or the wake pipe), then
// stops the engine unless it has already ended.
void watchControl(int controlFd, int wakeFd, EngineState& engine) {
  pollfd fds[2] = {{controlFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
  }
  if (fds[1].revents != 0) {
    return;  // the engine ended first
  }
  std::unique_lock lock(engine.mu);
  if (engine.ended) {
    return;
  }
  ::kill(engine.pid, SIGTERM);
  if (engine.cv.wait_for(lock, kKillGrace, [&] { return engine.ended; })) {
    return;
  }
  ::kill(engine.pid, SIGKILL);
}

int exitCodeFor(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return 1;
}

}  // namespace

SupervisorResult Supervisor(std::span<const std::string> args, int controlFd, int stdoutFd, int stderrFd) {
  if (args.empty() || args[0] != kSupervisorFlag) {
    return {false, 0};
  }
  if (args.size() == 1) {
    writeLine(stderrFd, "supervisor: missing executable");
    return {true, 1};
  }
  return {true, supervise(args.subspan(1), controlFd, stdoutFd, stderrFd)};
}

int supervise(std::span<const std::string> args, int controlFd, int stdoutFd, int stderrFd) {
  struct CloseControl {
    int fd;
    ~CloseControl() { ::close(fd); }
  } closeControl{controlFd};

  struct stat st {};
  if (::fstat(controlFd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    writeLine(stderrFd, "supervisor cancellation pipe unavailable");
    return 1;
  }
  pollfd pfd{controlFd, POLLIN, 0};
  int ready = ::poll(&pfd, 1, 0);
  if (ready < 0 || (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    // The client gave up while the authorisation prompt was open.
    writeLine(stderrFd, "supervisor canceled before launch");
    return 1;
  }
  if (args.empty()) {
    writeLine(stderrFd, "supervisor: missing executable");
    return 1;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    writeLine(stderrFd, base::Fmt("supervisor: pipe: %s", std::strerror(errno)));
    return 1;
  }
  auto pid = startEngine(args, stdoutFd, stderrFd);
  if (!pid) {
    ::close(wake[0]);
    ::close(wake[1]);
    writeLine(stderrFd, pid.error().Message());
    return 1;
  }
  writeLine(stderrFd, kSupervisorMarker);

  EngineState engine;
  engine.pid = *pid;
  std::thread watcher(watchControl, controlFd, wake[0], std::ref(engine));

  int status = 0;
  // Only look at the exit, keep the pid reserved until the watcher knows.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(*pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(engine.mu);
    engine.ended = true;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  engine.cv.notify_all();
  // Release a watcher still waiting on the control input.
  char byte = 0;
  (void)!::write(wake[1], &byte, 1);
  watcher.join();
  ::close(wake[0]);
  ::close(wake[1]);
  return exitCodeFor(status);
}

}  // namespace korvane::lifecycle
