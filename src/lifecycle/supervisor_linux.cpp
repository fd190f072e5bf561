#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
#include "lifecycle/spawn_linux.hpp"
#include "lifecycle/supervisor.hpp"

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
  const std::string program = resolveProgram(args[0]);
  if (program.empty()) {
    return base::Fail(base::Fmt("exec: %q: executable file not found in $PATH", args[0]));
  }
  SpawnRequest request;
  request.Program = program;
  request.Argv.assign(args.begin(), args.end());
  // The control input stays the supervisor's alone.
  request.Stdin = -1;
  request.Output = stdoutFd;
  request.Error = stderrFd;
  // A supervisor that is killed outright cannot stop its engine, so the
  // engine is told by the kernel; SIGTERM lets it take its routes down.
  request.DeathSignal = SIGTERM;
  request.OwnProcessGroup = false;
  auto pid = spawnProcess(request);
  if (!pid) {
    return base::Fail(base::Fmt("fork/exec %s: %s", args[0], std::strerror(pid.error())));
  }
  return *pid;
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
