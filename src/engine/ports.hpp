// Local port choice for a run. Any thread.
#pragma once

#include "base/error.hpp"

namespace korvane::engine {

// requested unchanged when non-zero, else a port the system hands out on
// 127.0.0.1 (free at this moment only).
base::Result<int> pickFreePort(int requested);
// A listener on 127.0.0.1:port can be opened now.
bool portFree(int port);
// pickFreePort(0).
base::Result<int> pickFree();

struct LocalPorts {
  int HTTP = 0;
  int SOCKS = 0;
};
// Each of the two that is busy now is replaced by a free one, HTTP first.
base::Result<LocalPorts> ensurePorts(LocalPorts ports);

}  // namespace korvane::engine
