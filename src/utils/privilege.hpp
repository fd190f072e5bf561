// Finding and driving the privilege tools that start the supervisor as root.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace korvane::utils {

// Full path of name on the search path; empty when absent.
using LookPathFunc = std::function<std::string(std::string_view)>;

// Full path of an executable file name on PATH (or name itself when it holds a
// slash and is executable); empty when not found. Only absolute PATH entries
// are searched. Any thread.
std::string LookPath(std::string_view name);
// The same over the PATH-style list path instead of the environment's.
std::string LookPathIn(std::string_view name, std::string_view path);

// "pkexec", "sudo" or "doas", the first found, or "vpn mode requires root
// privileges: ...".
base::Result<std::string> PickPrivilegeTool(const LookPathFunc& lookPath = LookPath);

// The argument vector (program first) that runs script as root via tool; an
// unknown tool runs it with "/bin/sh" directly.
std::vector<std::string> PrivilegeCommand(std::string_view tool, std::string_view script);

// The user-facing message for a refused, unanswered or impossible prompt (no
// authentication agent); empty when there is nothing to report.
std::string PrivilegeAuthFailureMessage(std::string_view tool, std::string_view output, bool timedOut);

}  // namespace korvane::utils
