// Local port choice for a run. Any thread.
#pragma once

#include <initializer_list>

#include "base/error.hpp"
#include "engine/manager.hpp"

namespace korvane::engine {

// requested unchanged when non-zero, else pickFree(pick, taken).
base::Result<int> pickFreePort(int requested, const PortPicker& pick = {},
                               std::initializer_list<int> taken = {});
// A listener on 127.0.0.1:port can be opened now.
bool portFree(int port);
// A port from pick (empty: one the system hands out on 127.0.0.1, free at
// this moment only) that is none of taken: the system may hand out the same
// port twice in a row, and two listeners of one run cannot share it.
base::Result<int> pickFree(const PortPicker& pick = {}, std::initializer_list<int> taken = {});

struct LocalPorts {
  int HTTP = 0;
  int SOCKS = 0;
};
// Each of the two that is busy now is replaced by a free one, HTTP first; a
// SOCKS port equal to the HTTP one is replaced too.
base::Result<LocalPorts> ensurePorts(LocalPorts ports, const PortPicker& pick = {});

}  // namespace korvane::engine
