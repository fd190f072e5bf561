// Starting a program the client does not wait for (the desktop's URL handler).
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::utils {

// Starts name (looked up on PATH when it has no slash) with args as separate
// arguments, standard streams on /dev/null, the environment of
// ChildEnvironment and a clean signal state, and returns at once; the child
// is reaped when it ends. Fails when it cannot be started. Any thread.
base::Status StartDetached(const std::string& name, const std::vector<std::string>& args);

}  // namespace korvane::utils
