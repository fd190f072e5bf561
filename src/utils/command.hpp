// Running outside programs to completion (desktop tools, notifications).
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::utils {

struct CommandResult {
  // Empty on exit status 0; otherwise why it failed ("exit status 1", ...).
  base::Status status;
  // Standard output and standard error, interleaved as written.
  std::string output;
};

// Runs name (looked up on PATH when it has no slash) with args, stdin from
// /dev/null and the environment of ChildEnvironment, and waits for it to exit
// and close its output. No time limit.
// Any thread.
CommandResult RunCommand(const std::string& name, const std::vector<std::string>& args);

// The same with output holding standard output only: standard error goes to
// /dev/null, so a tool's warning never reads as part of its answer.
// Any thread.
CommandResult RunCommandStdout(const std::string& name, const std::vector<std::string>& args);

}  // namespace korvane::utils
