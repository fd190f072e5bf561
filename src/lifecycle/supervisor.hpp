// The privileged supervisor role of the executable.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace korvane::lifecycle {

struct SupervisorResult {
  bool handled = false;
  int exitCode = 0;
};

// Called first by the entry with the arguments after the program name and
// the process's control input (standard input), standard output and standard
// error descriptors. Reports handled when the first argument is the hidden
// supervisor flag.
SupervisorResult Supervisor(std::span<const std::string> args, int controlFd, int stdoutFd, int stderrFd);

// Runs the engine (args[0] with the rest as its arguments) until it ends or the
// control input ends or yields a byte; returns the exit code. controlFd is
// closed on every way out.
int supervise(std::span<const std::string> args, int controlFd, int stdoutFd, int stderrFd);

}  // namespace korvane::lifecycle
