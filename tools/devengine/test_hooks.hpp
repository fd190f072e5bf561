// Behaviours switched on by environment variables, so tests of the client
// can make the engine misbehave on purpose. README.md lists them.
#pragma once

#include <chrono>
#include <string>

namespace korvane::devengine {

struct TestHooks {
  std::string startLines;      // KORVANE_DEVENGINE_START_LINES
  std::string stdoutLines;     // KORVANE_DEVENGINE_STDOUT_LINES
  std::string delayedLines;    // KORVANE_DEVENGINE_DELAYED_LINES
  long delayMs = 0;            // KORVANE_DEVENGINE_DELAY_MS
  long exitAfterMs = -1;       // KORVANE_DEVENGINE_EXIT_AFTER_MS
  int exitStatus = 0;          // KORVANE_DEVENGINE_EXIT_STATUS
  int exitSignal = 0;          // KORVANE_DEVENGINE_EXIT_SIGNAL
  bool ignoreSigterm = false;  // KORVANE_DEVENGINE_IGNORE_SIGTERM
  long tunDelayMs = 0;         // KORVANE_DEVENGINE_TUN_DELAY_MS
  long floodBytes = 0;         // KORVANE_DEVENGINE_FLOOD_BYTES
};

TestHooks ReadTestHooks();

// Prints the start lines and starts the timed behaviours on their own threads.
void RunTestHooks(const TestHooks& hooks);

}  // namespace korvane::devengine
