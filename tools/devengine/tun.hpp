// The "tun" inbound: a real TUN interface through /dev/net/tun with the
// configured MTU and addresses, brought up. Packets that reach it are read and
// dropped: this engine has no network stack of its own. Closing the
// descriptor (or exiting) removes the interface.
#pragma once

#include "base/error.hpp"
#include "devengine/config.hpp"

namespace korvane::devengine {

// Returns the open TUN descriptor.
base::Result<int> StartTun(const InboundOptions& options);

}  // namespace korvane::devengine
