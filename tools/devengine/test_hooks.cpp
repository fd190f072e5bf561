#include "devengine/test_hooks.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "devengine/logger.hpp"

namespace korvane::devengine {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

long envNumber(const char* name, long fallback) {
  std::string v = env(name);
  if (v.empty()) return fallback;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  return end && *end == '\0' ? n : fallback;
}

// Each line of text, newline-terminated.
std::string asLines(const std::string& text) {
  if (text.empty() || text.back() == '\n') return text;
  return text + "\n";
}

void writeStdout(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

// Ends the process by sig, as a crash or a kill would. The signal goes to
// this thread alone: sent to the process, SIGTERM would be taken by the main
// thread's sigwait (a clean exit 0), and any other signal could land on
// another thread while this one reached _exit first. No core file is left.
void dieBySignal(int sig) {
  ::prctl(PR_SET_DUMPABLE, 0);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);  // returns only for a signal whose default is to be ignored
}

}  // namespace

TestHooks ReadTestHooks() {
  TestHooks h;
  h.startLines = env("KORVANE_DEVENGINE_START_LINES");
  h.stdoutLines = env("KORVANE_DEVENGINE_STDOUT_LINES");
  h.delayedLines = env("KORVANE_DEVENGINE_DELAYED_LINES");
  h.delayMs = envNumber("KORVANE_DEVENGINE_DELAY_MS", 0);
  h.exitAfterMs = envNumber("KORVANE_DEVENGINE_EXIT_AFTER_MS", -1);
  h.exitStatus = static_cast<int>(envNumber("KORVANE_DEVENGINE_EXIT_STATUS", 0));
  h.exitSignal = static_cast<int>(envNumber("KORVANE_DEVENGINE_EXIT_SIGNAL", 0));
  h.ignoreSigterm =
      !env("KORVANE_DEVENGINE_IGNORE_SIGTERM").empty() && env("KORVANE_DEVENGINE_IGNORE_SIGTERM") != "0";
  h.tunDelayMs = envNumber("KORVANE_DEVENGINE_TUN_DELAY_MS", 0);
  h.floodBytes = envNumber("KORVANE_DEVENGINE_FLOOD_BYTES", 0);
  return h;
}

void RunTestHooks(const TestHooks& h) {
  if (!h.startLines.empty()) WriteRaw(asLines(h.startLines));
  if (!h.stdoutLines.empty()) writeStdout(asLines(h.stdoutLines));
  if (!h.delayedLines.empty()) {
    std::thread([lines = asLines(h.delayedLines), ms = h.delayMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      WriteRaw(lines);
    }).detach();
  }
  if (h.floodBytes > 0) {
    std::thread([bytes = h.floodBytes] {
      long written = 0;
      for (long i = 0; written < bytes; ++i) {
        std::string line = "INFO[0000] flood " + std::to_string(i) + " " + std::string(100, 'x') + "\n";
        WriteRaw(line);
        written += static_cast<long>(line.size());
      }
    }).detach();
  }
  if (h.exitAfterMs >= 0) {
    std::thread([h] {
      std::this_thread::sleep_for(std::chrono::milliseconds(h.exitAfterMs));
      if (h.exitSignal > 0) dieBySignal(h.exitSignal);
      _exit(h.exitStatus);
    }).detach();
  }
}

}  // namespace korvane::devengine
