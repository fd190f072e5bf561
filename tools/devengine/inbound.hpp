// The listening inbounds: SOCKS5 ("socks") and HTTP proxy ("http"), each
// forwarding through the router.
#pragma once

#include <string>

#include "base/error.hpp"
#include "devengine/config.hpp"
#include "devengine/router.hpp"

namespace korvane::devengine {

// Binds the inbound's address and serves it on a background thread for the
// rest of the process. The router must outlive the process's serving.
base::Result<int> StartInbound(const InboundOptions& options, const Router& router);

}  // namespace korvane::devengine
