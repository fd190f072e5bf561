// Outbounds: how the engine reaches a destination.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "devengine/config.hpp"
#include "devengine/stream.hpp"

namespace korvane::devengine {

struct Destination {
  std::string host;  // a domain name or an IP literal without brackets
  int port = 0;
};

class Outbound {
 public:
  virtual ~Outbound() = default;
  virtual base::Result<StreamPtr> Dial(const Destination& dest) = 0;
  // "outbound/vless[proxy]", the name log lines carry.
  virtual std::string Name() const = 0;
};

// Builds an outbound from its options; options this engine cannot honour
// (REALITY, uTLS, an unknown security) are refused here, before start.
base::Result<std::unique_ptr<Outbound>> NewOutbound(const OutboundOptions& options);

}  // namespace korvane::devengine
