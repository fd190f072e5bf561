// Pieces shared by the four builders.
#pragma once

#include <string>

#include "sbox/config.hpp"
#include "sbox/tun.hpp"

namespace korvane::sbox::detail {

// "enabled" and the server name; never "insecure".
TLS plainTLS(const std::string& serverName);

// An "http" or "ws" transport on path (or "/") with the Host header (the HTTP
// kind also lists the host in "host").
Transport makeTransport(const std::string& type, const std::string& path, const std::string& host);

// The base configuration plus proxy, then "direct" unless some outbound has
// that tag, then the TUN step when options were given.
Config assemble(const Ports& ports, Outbound proxy, const std::optional<TunOptions>& tun);

}  // namespace korvane::sbox::detail
