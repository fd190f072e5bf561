// Starting the updated executable without a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::updater {

// Starts program with args and the extra environment entries ("NAME=value",
// replacing same-named ones), without waiting. Returns the process id.
base::Result<pid_t> startDetached(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& extraEnv);

}  // namespace korvane::updater
