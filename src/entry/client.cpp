#include <signal.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/log.hpp"
#include "entry/startup.hpp"
#include "single/single.hpp"

namespace korvane::entry {

namespace {

// A relaunched client (after a self-update) may start before the old one has
// quit; the old one closes its listener first, so a short retry finds the
// port free.
bool firstInstance(const std::string& identifier) {
  const char* relaunch = std::getenv("KORVANE_RELAUNCH");
  if (!relaunch || std::string_view(relaunch) != "1") return single::EnsureOrSignal(identifier);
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

// SIGINT and SIGTERM are blocked in every thread (so before the controller
// starts any: a thread without the mask would take the signal's default
// action) and taken by one task, which cleans up and ends the process.
void blockShutdownSignals() {
  const sigset_t set = shutdownSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void startShutdownTask(Controller* controller) {
  const sigset_t set = shutdownSignals();
  std::thread([set, controller] {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    base::Log("[shutdown] signal received, cleaning up");
    if (controller) controller->Cleanup();
    std::fflush(nullptr);
    _exit(0);
  }).detach();
}

}  // namespace

int RunClient(std::span<const std::string> args, const std::string& singleInstanceID,
              const ControllerFactory& newController) {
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

  blockShutdownSignals();
  std::unique_ptr<Controller> controller = newController ? newController(options.diagnostic) : nullptr;
  startShutdownTask(controller.get());
  if (!controller) {
    base::Log("[startup] no window in this build yet; exiting");
    closeLogIfAny();
    return 0;
  }
  controller->Run();
  closeLogIfAny();
  return 0;
}

}  // namespace korvane::entry
