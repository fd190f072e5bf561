// Environment changes for the programs the client starts, kept apart from the
// client's own environment: changing that while other threads read it is a
// data race (and the C library keeps every replaced value), so the client
// never changes its own environment once it runs.
#pragma once

#include <string>
#include <vector>

namespace korvane::utils {

// Children started afterwards see name=value. Any thread.
void SetChildEnv(const std::string& name, const std::string& value);
// Children started afterwards do not see name at all. Any thread.
void UnsetChildEnv(const std::string& name);
// The client's environment with those changes, as name=value texts, for a
// child about to start. Any thread.
std::vector<std::string> ChildEnvironment();

}  // namespace korvane::utils
