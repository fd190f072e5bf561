// Starting outside programs without a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::updater {

// The first of names found as an executable file in the PATH-style list
// path, as a full path; empty when none is.
std::string lookPath(const std::vector<std::string>& names, const std::string& path);

struct RunResult {
  int ExitCode = 0;    // -1 when killed by a signal
  std::string Output;  // standard output and standard error together
};

// Runs program with args (not counting the program) to its end.
base::Result<RunResult> runCombined(const std::string& program, const std::vector<std::string>& args);

// Starts program with args and the extra environment entries ("NAME=value",
// replacing same-named ones), without waiting. Returns the process id.
base::Result<pid_t> startDetached(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& extraEnv);

}  // namespace korvane::updater
