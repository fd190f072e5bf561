#include "lifecycle/spawn_linux.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace korvane::lifecycle {

namespace {

// Everything the child needs, built before the fork so that the child only
// makes async-signal-safe calls.
struct ForkPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;  // null: the client's environment
  const char* dir = nullptr;
  int in = -1;      // >= 3
  int out = -1;     // >= 3
  int err = -1;     // >= 3
  int report = -1;  // >= 3, close-on-exec: carries the errno of a failed step
  int deathSignal = 0;
  bool ownGroup = true;
  int maxFd = 0;  // for closing descriptors where close_range is missing
};

[[noreturn]] void failChild(int report, int err) {
  while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

void closeFrom(int from, int to, int maxFd) {
  if (from > to) return;
  if (::close_range(static_cast<unsigned>(from), static_cast<unsigned>(to), 0) == 0) return;
  for (int fd = from; fd <= to && fd < maxFd; ++fd) ::close(fd);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void runChild(const ForkPlan& p, pid_t parent) {
  if (p.deathSignal != 0) {
    if (::prctl(PR_SET_PDEATHSIG, p.deathSignal) != 0) failChild(p.report, errno);
    // The client may have ended before the signal was armed.
    if (::getppid() != parent) ::_exit(127);
  }
  if (p.ownGroup && ::setpgid(0, 0) != 0) failChild(p.report, errno);
  if (::dup2(p.in, 0) < 0 || ::dup2(p.out, 1) < 0 || ::dup2(p.err, 2) < 0) failChild(p.report, errno);
  // Only the three standard streams reach the program; the report end closes
  // itself at exec.
  closeFrom(3, p.report - 1, p.maxFd);
  closeFrom(p.report + 1, INT_MAX, p.maxFd);
  if (p.dir != nullptr && ::chdir(p.dir) != 0) failChild(p.report, errno);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) {
    ::sigaction(sig, &dfl, nullptr);
  }
  // A death signal that came meanwhile is pending and ends the child here.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(p.program, p.argv, p.envp != nullptr ? p.envp : environ);
  failChild(p.report, errno);
}

// The one thread that forks. It blocks every signal so that no handler of the
// client runs in a child before exec; the child clears the mask itself.
class Launcher {
 public:
  static Launcher& Instance() {
    // Never destroyed: the thread may still wait on it while the process exits.
    static Launcher* launcher = new Launcher();
    return *launcher;
  }

  std::expected<pid_t, int> Fork(const ForkPlan& plan) {
    Job job{&plan};
    {
      std::lock_guard lock(mu_);
      if (!started_) {
        try {
          std::thread([this] { loop(); }).detach();
        } catch (const std::system_error& e) {
          return std::unexpected(e.code().value() != 0 ? e.code().value() : EAGAIN);
        }
        started_ = true;
      }
      queue_.push_back(&job);
    }
    cv_.notify_all();
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return job.done; });
    if (job.pid < 0) return std::unexpected(job.err);
    return job.pid;
  }

 private:
  struct Job {
    const ForkPlan* plan;
    pid_t pid = -1;
    int err = 0;
    bool done = false;
  };

  void loop() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(mu_);
    while (true) {
      cv_.wait(lock, [&] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      const pid_t parent = ::getpid();
      const pid_t pid = ::fork();
      if (pid == 0) runChild(*job->plan, parent);
      const int err = errno;
      lock.lock();
      job->pid = pid;
      job->err = err;
      job->done = true;
      cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job*> queue_;
  bool started_ = false;
};

// A descriptor moved above the standard streams, so the child's dup2 onto
// 0-2 never overwrites a source it still needs.
class HighFd {
 public:
  HighFd() = default;
  HighFd(const HighFd&) = delete;
  HighFd& operator=(const HighFd&) = delete;
  ~HighFd() {
    if (owned_) ::close(fd_);
  }
  // Adopts fd (closing it later) when owned, else borrows it.
  int Set(int fd, bool owned) {
    if (fd >= 0 && fd < 3) {
      int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      const int err = errno;
      if (owned) ::close(fd);
      errno = err;
      fd = high;
      owned = true;
    }
    fd_ = fd;
    owned_ = owned && fd >= 0;
    return fd_;
  }
  int Get() const { return fd_; }
  void Close() {
    if (owned_) ::close(fd_);
    fd_ = -1;
    owned_ = false;
  }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  out.reserve(words.size() + 1);
  for (auto& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

int readReport(int fd) {
  int err = 0;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&err);
  while (got < sizeof err) {
    ssize_t n = ::read(fd, bytes + got, sizeof err - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == sizeof err ? err : 0;
}

}  // namespace

std::expected<pid_t, int> spawnProcess(const SpawnRequest& request) {
  std::vector<std::string> argvStore = request.Argv;
  std::vector<std::string> envStore = request.Env;
  std::vector<char*> argv = pointers(argvStore);
  std::vector<char*> envp = pointers(envStore);

  HighFd in, out, err, reportRead, reportWrite;
  if (request.Stdin >= 0) {
    in.Set(request.Stdin, false);
  } else {
    in.Set(::open("/dev/null", O_RDONLY | O_CLOEXEC), true);
  }
  if (in.Get() < 0) return std::unexpected(errno);
  if (request.Output < 0) return std::unexpected(EBADF);
  if (out.Set(request.Output, false) < 0) return std::unexpected(errno);
  if (err.Set(request.Error >= 0 ? request.Error : request.Output, false) < 0) return std::unexpected(errno);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  reportRead.Set(report[0], true);
  reportWrite.Set(report[1], true);
  if (reportRead.Get() < 0 || reportWrite.Get() < 0) return std::unexpected(errno);

  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  ForkPlan plan;
  plan.program = request.Program.c_str();
  plan.argv = argv.data();
  plan.envp = request.Env.empty() ? nullptr : envp.data();
  plan.dir = request.Dir.empty() ? nullptr : request.Dir.c_str();
  plan.in = in.Get();
  plan.out = out.Get();
  plan.err = err.Get();
  plan.ownGroup = request.OwnProcessGroup;
  plan.report = reportWrite.Get();
  plan.deathSignal = request.DeathSignal;
  plan.maxFd = files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 1 << 20 ? 1 << 20
                                                                           : static_cast<int>(files.rlim_cur);

  auto pid = Launcher::Instance().Fork(plan);
  if (!pid) return pid;
  // Only the child holds the write end now: end of file means exec succeeded.
  reportWrite.Close();
  if (int err = readReport(reportRead.Get()); err != 0) {
    while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(err);
  }
  return pid;
}

}  // namespace korvane::lifecycle
