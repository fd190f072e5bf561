// Starting a child process with fork and exec on one dedicated thread that
// lives as long as the client. A parent-death signal fires when the thread
// that forked ends, so forking there ties the child to the client's life
// rather than to whichever thread asked for the launch.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace korvane::lifecycle {

struct SpawnRequest {
  std::string Program;            // the full path to execute
  std::vector<std::string> Argv;  // argv[0] first
  std::vector<std::string> Env;   // name=value; empty inherits the client's
  std::string Dir;                // empty inherits
  int Stdin = -1;                 // the child's standard input; -1: /dev/null
  int Output = -1;                // the child's standard output, and its error unless Error is set
  int Error = -1;                 // the child's standard error; -1: Output
  int DeathSignal = 0;            // sent to the child when this process ends; 0: none
  bool OwnProcessGroup = true;    // false: the child stays in this process's group
};

// Starts the child (in a process group of its own unless told otherwise),
// with only descriptors 0-2,
// an empty signal mask and default TERM/INT/HUP/PIPE/QUIT actions. Returns its
// pid once it has executed the program, or the errno of the step that failed
// (the child is then already reaped). The caller keeps its descriptors.
// Any thread.
std::expected<pid_t, int> spawnProcess(const SpawnRequest& request);

}  // namespace korvane::lifecycle
