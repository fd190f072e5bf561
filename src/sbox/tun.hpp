// The TUN and App VPN additions to a proxy-mode configuration.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sbox/config.hpp"

namespace korvane::sbox {

struct TunOptions {
  std::string InterfaceName{};
  int MTU = 0;
  std::string Stack{};  // "gvisor", "mixed" or "system"
  std::vector<std::string> Address{};
  bool AutoRoute = false;
  bool StrictRoute = false;
  bool AutoDetectInterface = false;
  bool UseIranFallback = false;
  std::vector<std::string> IncludeApps{};  // App VPN mode only
  std::vector<std::string> CustomDNS{};
};

// Fresh defaults; the stack comes from KORVANE_TUN_STACK on every call.
// Any thread.
TunOptions DefaultTunOptions();

// Adds the TUN inbound and replaces the route and DNS sections. Does nothing
// when either pointer is null.
void ApplyTunMode(Config* config, const TunOptions* options);

// IPv4 addresses in canonical form, first-seen order, duplicates and
// everything else dropped.
std::vector<std::string> normalizeDNSAddrs(const std::vector<std::string>& entries);

// Trimmed program entries split into (names, paths): an entry with "/", "\"
// or ":" is a path. Case-insensitive duplicates within a list are dropped.
std::pair<std::vector<std::string>, std::vector<std::string>> splitAppMatchers(
    const std::vector<std::string>& entries);

}  // namespace korvane::sbox
