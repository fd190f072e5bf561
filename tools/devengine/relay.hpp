// Copies bytes both ways between an inbound client and an outbound stream
// until both directions end, counting what passes.
#pragma once

#include <string>

#include "devengine/stream.hpp"

namespace korvane::devengine {

// Data already read from the client (for example the rest of a request head)
// is sent to the remote first and counted as upload.
// A failure to read from the remote is logged as an error under logPrefix.
void Relay(Stream& client, Stream& remote, const std::string& pendingUp, const std::string& logPrefix);

}  // namespace korvane::devengine
