// Steps of the desktop proxy code, visible to its own files.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"
#include "sysproxy/sysproxy.hpp"

namespace korvane::sysproxy::internal {

// A copy of the hooks in force now.
Hooks currentHooks();

struct HostPort {
  std::string host;
  std::string port;
};

// "host:port" or "[v6]:port" split as network addresses are.
base::Result<HostPort> splitHostPort(const std::string& addr);

}  // namespace korvane::sysproxy::internal
