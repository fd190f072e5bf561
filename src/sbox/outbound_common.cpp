#include "sbox/outbound_common.hpp"

#include <algorithm>

#include "sbox/sbox.hpp"

namespace korvane::sbox::detail {

TLS plainTLS(const std::string& serverName) { return TLS{.Enabled = true, .ServerName = serverName}; }

Transport makeTransport(const std::string& type, const std::string& path, const std::string& host) {
  Transport t{.Type = type, .Path = path.empty() ? "/" : path, .Headers = {{"Host", host}}};
  // Over TLS the engine speaks HTTP/2 for this transport and drops a "Host"
  // header, taking the host from this list alone.
  if (type == "http") t.Host = {host};
  return t;
}

Config assemble(const Ports& ports, Outbound proxy, const std::optional<TunOptions>& tun) {
  Config config = BuildBaseConfig(ports);
  config.Outbounds.push_back(std::move(proxy));
  const bool hasDirect = std::any_of(config.Outbounds.begin(), config.Outbounds.end(),
                                     [](const Outbound& o) { return o.Tag == "direct"; });
  if (!hasDirect) config.Outbounds.push_back(Outbound{.Type = "direct", .Tag = "direct"});
  if (tun) ApplyTunMode(&config, &*tun);
  return config;
}

}  // namespace korvane::sbox::detail
