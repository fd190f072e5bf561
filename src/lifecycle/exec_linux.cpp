#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/format.hpp"
#include "base/log.hpp"
#include "lifecycle/exec.hpp"
#include "lifecycle/spawn_linux.hpp"
#include "utils/privilege.hpp"

namespace korvane::lifecycle {

namespace {

using namespace std::chrono_literals;

// A one-slot token whose holder may touch a process's control end; taking it
// gives up when the caller's context ends.
class Token {
 public:
  bool Acquire(const base::Context& ctx) {
    base::Registration wake = ctx.OnDone([this] {
      { std::lock_guard lock(mu_); }
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !held_ || ctx.Done(); });
    if (held_) {
      return false;
    }
    held_ = true;
    return true;
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      held_ = false;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
};

struct ProcState {
  lifecycle::Owner owner;
  pid_t pid = -1;
  Signal done;
  ExitResult result;  // written once, before done fires
  std::shared_ptr<Writer> output;
  Token stop;
  // The pidfd makes signalling immune to pid reuse; closed when the waiter ends.
  std::mutex pidMu;
  int pidfd = -1;
  // The control end of a privileged launch; -1 once closed.
  std::mutex controlMu;
  int control = -1;
  bool privileged = false;
  bool requested = false;
};

class execProcess final : public Process {
 public:
  explicit execProcess(std::shared_ptr<ProcState> st) : st_(std::move(st)) {}
  Signal Done() const override { return st_->done; }
  lifecycle::Owner Owner() const override { return st_->owner; }
  std::pair<ExitResult, bool> Result() const override {
    if (!st_->done.HasFired()) {
      return {ExitResult{}, false};
    }
    return {st_->result, true};
  }
  const std::shared_ptr<ProcState>& State() const { return st_; }

 private:
  std::shared_ptr<ProcState> st_;
};

void closeControl(ProcState& st) {
  std::lock_guard lock(st.controlMu);
  if (st.control >= 0) {
    ::close(st.control);
    st.control = -1;
  }
}

// Ignores an already-finished process.
base::Status sendSignal(ProcState& st, int sig) {
  std::lock_guard lock(st.pidMu);
  if (st.pidfd < 0) {
    return {};
  }
  if (::syscall(SYS_pidfd_send_signal, st.pidfd, sig, nullptr, 0) != 0 && errno != ESRCH) {
    return base::Fail(base::Fmt("os: process signal: %s", std::strerror(errno)));
  }
  return {};
}

std::string shellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\"'\"'";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

ExitResult exitResultOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) {
    if (info.si_status == 0) {
      return {0, std::nullopt};
    }
    return {info.si_status, base::Error(base::Fmt("exit status %d", info.si_status))};
  }
  std::string text = "signal: " + lower(::strsignal(info.si_status));
  if (info.si_code == CLD_DUMPED) {
    text += " (core dumped)";
  }
  return {-1, base::Error(text)};
}

base::Result<std::string> selfExecutable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n < 0) {
    return base::Fail(base::Fmt("readlink /proc/self/exe: %s", std::strerror(errno)));
  }
  return std::string(buf, static_cast<std::size_t>(n));
}

struct ChildCommand {
  std::vector<std::string> argv;
  int childStdin = -1;  // the control pipe's read end (privileged)
  int control = -1;     // the control pipe's write end, kept by the client
};

base::Result<ChildCommand> platformCommand(const ExecOptions& options, const PreparedLaunch& launch) {
  const Command& cmd = launch.Plan.Command;
  ChildCommand out;
  if (launch.Helper.empty()) {
    out.argv.push_back(cmd.Path);
    out.argv.insert(out.argv.end(), cmd.Args.begin(), cmd.Args.end());
    return out;
  }
  auto self = options.SelfExecutable ? options.SelfExecutable() : selfExecutable();
  if (!self) {
    return base::Fail(self.error());
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return base::Fail(base::Fmt("pipe: %s", std::strerror(errno)));
  }
  std::string script =
      "exec " + shellQuote(*self) + " " + shellQuote(kSupervisorFlag) + " " + shellQuote(cmd.Path);
  for (const auto& arg : cmd.Args) {
    script += " " + shellQuote(arg);
  }
  out.argv = utils::PrivilegeCommand(launch.Helper, script);
  out.childStdin = fds[0];
  out.control = fds[1];
  return out;
}

// Copies the child's output until it ends, reaps the child, and waits at most
// the grace period for the output to close once the child has ended.
void runWaiter(std::shared_ptr<ProcState> st, int outFd, std::chrono::milliseconds grace) {
  int pidfd;
  {
    std::lock_guard lock(st->pidMu);
    pidfd = st->pidfd;
  }
  bool outOpen = true;
  bool exited = false;
  siginfo_t info{};
  base::Clock::time_point drainUntil{};
  std::vector<char> buf(64 * 1024);
  while (outOpen || !exited) {
    pollfd fds[2];
    nfds_t n = 0;
    if (outOpen) fds[n++] = {outFd, POLLIN, 0};
    if (!exited) fds[n++] = {pidfd, POLLIN, 0};
    int timeout = -1;
    if (exited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(drainUntil - base::Clock::now());
      if (left <= 0ms) break;
      timeout = static_cast<int>(left.count()) + 1;
    }
    int rc = ::poll(fds, n, timeout);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) break;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == outFd) {
        ssize_t got = ::read(outFd, buf.data(), buf.size());
        if (got > 0) {
          (void)st->output->Write(std::string_view(buf.data(), static_cast<std::size_t>(got)));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          outOpen = false;
        }
      } else {
        info = {};
        if (::waitid(P_PID, static_cast<id_t>(st->pid), &info, WEXITED) == 0 || errno != EINTR) {
          exited = true;
          drainUntil = base::Clock::now() + grace;
        }
      }
    }
  }
  if (!exited) {
    // poll itself failed: still reap the child so it is not left behind.
    while (::waitid(P_PID, static_cast<id_t>(st->pid), &info, WEXITED) != 0 && errno == EINTR) {
    }
  }
  ::close(outFd);
  {
    std::lock_guard lock(st->pidMu);
    ::close(st->pidfd);
    st->pidfd = -1;
  }
  closeControl(*st);
  st->result = exitResultOf(info);
  if (auto out = std::dynamic_pointer_cast<Output>(st->output)) {
    out->Close();
  }
  st->done.Fire();
}

base::Status platformTerminate(const base::Context& ctx, ProcState& st, std::chrono::milliseconds grace) {
  if (st.privileged) {
    // Closing the control end is the only message: the supervisor stops the
    // engine. The client never signals the privileged processes itself.
    if (!st.requested) {
      st.requested = true;
      closeControl(st);
    }
    return {};
  }
  if (auto s = sendSignal(st, SIGTERM); !s) {
    return s;
  }
  if (WaitEither(st.done.AsContext(), ctx, grace)) {
    if (!st.done.HasFired()) {
      return base::Fail(*ctx.Err());
    }
    return {};
  }
  return sendSignal(st, SIGKILL);
}

}  // namespace

base::Result<ProcessPtr> Exec::Launch(const base::Context& ctx, std::shared_ptr<Writer> output,
                                      const PreparedLaunch& launch) const {
  if (auto err = ctx.Err()) {
    return base::Fail(*err);
  }
  auto cmd = platformCommand(options_, launch);
  if (!cmd) {
    return base::Fail(cmd.error());
  }
  auto closeControlPipe = [&] {
    if (cmd->childStdin >= 0) ::close(cmd->childStdin);
    if (cmd->control >= 0) ::close(cmd->control);
  };
  const std::string program = resolveProgram(cmd->argv[0]);
  if (program.empty()) {
    closeControlPipe();
    return base::Fail(base::Fmt("exec: %q: executable file not found in $PATH", cmd->argv[0]));
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    closeControlPipe();
    return base::Fail(base::Fmt("pipe: %s", std::strerror(errno)));
  }

  const Command& c = launch.Plan.Command;
  SpawnRequest request;
  request.Program = program;
  request.Argv = cmd->argv;
  request.Env = c.Env;
  request.Dir = c.Dir;
  request.Stdin = cmd->childStdin;
  // One pipe for both streams keeps their lines in the order written.
  request.Output = out[1];
  // A direct engine ends with the client, however the client ends: a proxy
  // run has nothing to tidy up, so SIGKILL, which an engine stuck in its
  // SIGTERM handling cannot outlive; a tunnel run of a root client gets
  // SIGTERM to take its routes down. The privileged chain is stopped through
  // the control pipe instead.
  request.DeathSignal = !launch.Helper.empty()                       ? 0
                        : launch.Plan.Readiness.TUNInterface.empty() ? SIGKILL
                                                                     : SIGTERM;
  auto spawned = spawnProcess(request);
  ::close(out[1]);
  if (cmd->childStdin >= 0) {
    ::close(cmd->childStdin);
    cmd->childStdin = -1;
  }
  if (!spawned) {
    ::close(out[0]);
    closeControlPipe();
    return base::Fail(base::Fmt("fork/exec %s: %s", cmd->argv[0], std::strerror(spawned.error())));
  }
  const pid_t pid = *spawned;
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    // Without a pidfd nothing could watch the child: stop it and report.
    int err = errno;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(out[0]);
    closeControlPipe();
    return base::Fail(base::Fmt("pidfd_open: %s", std::strerror(err)));
  }
  ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);

  auto st = std::make_shared<ProcState>();
  st->owner = launch.Plan.Owner;
  st->pid = pid;
  st->output = std::move(output);
  st->pidfd = pidfd;
  st->control = cmd->control;
  st->privileged = cmd->control >= 0;
  auto process = std::make_shared<execProcess>(st);

  std::thread(runWaiter, st, out[0], options_.OutputGrace).detach();
  // The context watcher: a cancelled launch context always terminates.
  std::thread([exec = *this, ctx, process, launch] {
    WaitEither(ctx, process->Done().AsContext(), base::Clock::duration::max());
    if (process->Done().HasFired()) {
      return;
    }
    auto [tctx, cancel] =
        base::Context::WithTimeout(base::Context::Background(), exec.options_.WatcherBudget);
    (void)exec.Terminate(tctx, process, launch);
    cancel();
  }).detach();
  return ProcessPtr(process);
}

base::Status Exec::Terminate(const base::Context& ctx, const ProcessPtr& process,
                             const PreparedLaunch& launch) const {
  if (!process) {
    return {};
  }
  auto* proc = dynamic_cast<execProcess*>(process.get());
  if (!proc || !(proc->Owner() == launch.Plan.Owner)) {
    return base::Fail("process ownership mismatch");
  }
  ProcState& st = *proc->State();
  if (!st.stop.Acquire(ctx)) {
    return base::Fail(*ctx.Err());
  }
  struct Release {
    Token& t;
    ~Release() { t.Release(); }
  } release{st.stop};
  if (!st.done.HasFired()) {
    if (auto s = platformTerminate(ctx, st, options_.KillGrace); !s) {
      return s;
    }
  }
  WaitEither(st.done.AsContext(), ctx, base::Clock::duration::max());
  if (!st.done.HasFired()) {
    return base::Fail(base::Errorf("wait for process termination: %w", *ctx.Err()));
  }
  closeControl(st);
  return {};
}

namespace {

// The log says why the prompt failed too: the caller shows the message only.
base::Status authFailed(const std::string& message) {
  base::Log("[tun] %s", message);
  return base::Fail(message);
}

base::Status waitLinuxWithReadinessTimeout(const base::Context& ctx, const ExecOptions& options,
                                           const InterfaceLookupFunc& lookup, const ProcessPtr& process,
                                           const PreparedLaunch& launch) {
  const std::string& iface = launch.Plan.Readiness.TUNInterface;
  const bool privileged = !launch.Helper.empty();
  auto* proc = dynamic_cast<execProcess*>(process.get());
  auto output = proc ? std::dynamic_pointer_cast<Output>(proc->State()->output) : nullptr;
  Signal done = process ? process->Done() : Signal::Fired();
  auto snapshot = [&] { return output ? output->String() : std::string(); };
  // The output is complete once the process has ended: a refusal printed just
  // before the end still counts as a refusal.
  auto exitedError = [&]() -> base::Status {
    std::string shown = StripMarker(snapshot());
    if (auto msg = utils::PrivilegeAuthFailureMessage(launch.Helper, shown, false); !msg.empty()) {
      return authFailed(msg);
    }
    auto [res, ended] = process ? process->Result() : std::pair<ExitResult, bool>{};
    std::string why = res.Err ? res.Err->Message() : std::string("exit status 0");
    return base::Fail(base::Fmt("vpn process exited before tun readiness: %v: %s", why, shown));
  };
  std::optional<base::Clock::time_point> markerAt;
  while (true) {
    std::string out = snapshot();
    if (privileged && !markerAt && out.find(kSupervisorMarker) != std::string::npos) {
      markerAt = base::Clock::now();
    }
    std::string shown = StripMarker(out);
    if (auto msg = utils::PrivilegeAuthFailureMessage(launch.Helper, shown, false); !msg.empty()) {
      return authFailed(msg);
    }
    if (markerAt && base::Clock::now() - *markerAt >= options.MarkerLimit) {
      return base::Fail(base::Errorf("tun interface %q did not appear after sing-box started: %w", iface,
                                     base::ErrDeadlineExceeded()));
    }
    if (auto err = ctx.Err()) {
      if (err->Is(base::ErrCanceled())) {
        return base::Fail(*err);
      }
      if (privileged) {
        const std::string msg = utils::PrivilegeAuthFailureMessage(launch.Helper, shown, true);
        base::Log("[tun] %s", msg);
        return base::Fail(base::Errorf("%s: %w", msg, *err));
      }
      return base::Fail(base::Errorf("tun interface %q did not appear: %w", iface, *err));
    }
    if (done.HasFired()) {
      return exitedError();
    }
    if (lookup(iface)) {
      if (auto err = ctx.Err()) {
        return base::Fail(*err);
      }
      if (done.HasFired()) {
        return exitedError();
      }
      return {};
    }
    WaitEither(ctx, done.AsContext(), options.PollInterval);
  }
}

}  // namespace

base::Status Exec::Wait(const base::Context& ctx, const ProcessPtr& process,
                        const PreparedLaunch& launch) const {
  if (launch.Plan.Readiness.TUNInterface.empty()) {
    if (auto err = ctx.Err()) {
      return base::Fail(*err);
    }
    return {};
  }
  const InterfaceLookupFunc lookup =
      options_.Interface ? options_.Interface : InterfaceLookupFunc(LookupInterface);
  return waitLinuxWithReadinessTimeout(ctx, options_, lookup, process, launch);
}

}  // namespace korvane::lifecycle
