#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/log.hpp"
#include "base/tasks.hpp"
#include "entry/startup.hpp"
#include "sbox/sbox.hpp"
#include "single/single.hpp"
#include "sysproxy/sysproxy.hpp"

namespace korvane::entry {

namespace {

// The token a launcher gives a program it starts (XDG activation on
// Wayland). A second start hands it to the first, whose window may then take
// the focus; one that is not well-formed is not passed on.
std::string_view launchActivationToken() {
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  if (!token || !*token) return {};
  if (single::ValidActivationToken(token)) return token;
  base::Log("[startup] ignoring a malformed XDG_ACTIVATION_TOKEN");
  return {};
}

// A relaunched client (after a self-update) may start before the old one has
// quit; the old one closes its listener first, so a short retry finds the
// port free.
bool firstInstance(const std::string& identifier) {
  const char* relaunch = std::getenv("KORVANE_RELAUNCH");
  if (!relaunch || std::string_view(relaunch) != "1") {
    return single::EnsureOrSignal(identifier, launchActivationToken());
  }
  ::unsetenv("KORVANE_RELAUNCH");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    if (single::EnsureOrSignal(identifier)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

sigset_t shutdownSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Every thread started after this inherits the mask, so the signals can only
// reach the shutdown task; programs the client starts clear it themselves.
void blockShutdownSignals() {
  const sigset_t set = shutdownSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Takes the first SIGINT or SIGTERM, cleans up and ends the process with
// status 0. The task and the normal way out share one lock: once Finish has
// run, a signal no longer touches the controller, and Finish waits while a
// cleanup runs (which then ends the process).
class ShutdownTask {
 public:
  explicit ShutdownTask(Controller& controller) : state_(std::make_shared<State>(controller)) {
    const sigset_t set = shutdownSignals();
    state_->signals = ::signalfd(-1, &set, SFD_CLOEXEC);
    state_->wake = ::eventfd(0, EFD_CLOEXEC);
    if (state_->signals < 0 || state_->wake < 0) {
      base::Log("[WARN] shutdown: cannot wait for signals; they stay blocked");
      return;
    }
    tasks_.Go([state = state_](const base::Context&) { wait(*state); });
  }
  ~ShutdownTask() { Finish(); }
  ShutdownTask(const ShutdownTask&) = delete;
  ShutdownTask& operator=(const ShutdownTask&) = delete;

  // Main thread, after Run returned.
  void Finish() {
    {
      std::lock_guard lock(state_->mu);
      if (state_->finished) return;
      state_->finished = true;
    }
    const std::uint64_t one = 1;
    if (state_->wake >= 0) {
      [[maybe_unused]] const auto n = ::write(state_->wake, &one, sizeof one);
    }
    tasks_.Close();
  }

 private:
  struct State {
    explicit State(Controller& c) : controller(c) {}
    ~State() {
      if (signals >= 0) ::close(signals);
      if (wake >= 0) ::close(wake);
    }
    Controller& controller;
    std::mutex mu;
    bool finished = false;  // guarded by mu
    int signals = -1;
    int wake = -1;
  };

  static void wait(State& s) {
    for (;;) {
      pollfd fds[] = {{s.signals, POLLIN, 0}, {s.wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      signalfd_siginfo info{};
      if (::read(s.signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      std::lock_guard lock(s.mu);
      if (s.finished) return;
      base::Log("[shutdown] signal received, cleaning up");
      s.controller.Cleanup();
      std::fflush(nullptr);
      ::_exit(0);
    }
  }

  std::shared_ptr<State> state_;
  base::TaskGroup tasks_;
};

// What a client that was killed could not give back or remove itself: the
// user's desktop proxy first, before anything else touches it.
void tidyAfterEarlierRuns() {
  sysproxy::RecoverFromJournal();
  if (auto st = sbox::RemoveStaleConfigs(); !st) {
    base::Log("[startup] remove stale engine configurations: %v", st.error());
  }
}

}  // namespace

int RunClient(std::span<const std::string> args, const std::string& singleInstanceID,
              const ControllerFactory& newController) {
  // Before anything can start a thread (the toolkit does in its constructor).
  blockShutdownSignals();

  const auto options = parseStartupOptions(args);
  const LogCloser closeLog = setupLogging(options.logs);
  const auto closeLogIfAny = [&closeLog] {
    if (closeLog) closeLog();
  };

  if (IsAdministrator()) {
    base::Log("[startup] running with elevated privileges");
  } else {
    base::Log("[startup] running as user; VPN mode will request elevation when needed");
  }

  if (!firstInstance(singleInstanceID)) {
    closeLogIfAny();
    return 0;
  }
  // Only the one client of this user may tidy: a second start would delete
  // the running client's live files.
  tidyAfterEarlierRuns();

  // A signal that came before the task exists stays pending and is taken as
  // soon as it starts.
  std::unique_ptr<Controller> controller = newController ? newController(options.diagnostic) : nullptr;
  if (!controller) {
    base::Log("[startup] no window in this build yet; exiting");
    closeLogIfAny();
    return 0;
  }
  {
    ShutdownTask shutdown(*controller);
    controller->Run();
    shutdown.Finish();
  }
  controller.reset();
  closeLogIfAny();
  return 0;
}

}  // namespace korvane::entry
