// Chooses the outbound of a connection: the first matching rule, else the
// route's "final", else the first outbound.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devengine/config.hpp"
#include "devengine/outbound.hpp"

namespace korvane::devengine {

class Router {
 public:
  // Fails when an outbound cannot be built or a tag it names is missing.
  static base::Result<std::unique_ptr<Router>> New(const EngineConfig& cfg);

  // The outbound for a TCP connection from inbound tag to dest, or nullptr
  // when a rule rejects it. Any thread.
  Outbound* Pick(const std::string& inboundTag, const Destination& dest) const;

 private:
  std::vector<std::unique_ptr<Outbound>> outbounds_;
  std::map<std::string, Outbound*> byTag_;
  std::vector<RouteRule> rules_;
  Outbound* final_ = nullptr;
};

}  // namespace korvane::devengine
