#include "sbox/builders.hpp"
#include "sbox/outbound_common.hpp"

namespace korvane::sbox {
namespace {

Outbound vlessOutbound(const urlparse::Vless& link) {
  return Outbound{.Type = "vless",
                  .Tag = "proxy",
                  .Server = link.Host,
                  .ServerPort = link.Port,
                  .UUID = link.ID,
                  // REALITY servers normally require the vision flow.
                  .Flow = link.Flow};
}

const std::string& serverName(const urlparse::Vless& link) { return link.SNI.empty() ? link.Host : link.SNI; }

const std::string& hostHeader(const urlparse::Vless& link) {
  return link.HostHeader.empty() ? link.Host : link.HostHeader;
}

}  // namespace

base::Result<Config> BuildVlessTCP(const urlparse::Vless& link, const Ports& ports, const OptionalTun& tun) {
  if (link.Security == "reality" && link.PublicKey.empty()) {
    return base::Fail("REALITY config missing public key (pbk)");
  }
  Outbound proxy = vlessOutbound(link);
  if (link.Type == "http") proxy.Transport = detail::makeTransport("http", link.Path, hostHeader(link));
  if (link.Security == "tls") {
    proxy.TLS = detail::plainTLS(serverName(link));
  } else if (link.Security == "reality") {
    TLS tls = detail::plainTLS(serverName(link));
    tls.Reality = Reality{.Enabled = true, .PublicKey = link.PublicKey, .ShortID = link.ShortID};
    // The engine refuses a REALITY client without uTLS.
    tls.UTLS = UTLS{.Enabled = true, .Fingerprint = link.Fingerprint.empty() ? "chrome" : link.Fingerprint};
    proxy.TLS = std::move(tls);
  }
  return detail::assemble(ports, std::move(proxy), tun);
}

base::Result<Config> BuildVlessWS(const urlparse::Vless& link, const Ports& ports, const OptionalTun& tun) {
  Outbound proxy = vlessOutbound(link);
  proxy.Transport = detail::makeTransport("ws", link.Path, hostHeader(link));
  if (link.Security == "tls") proxy.TLS = detail::plainTLS(serverName(link));
  return detail::assemble(ports, std::move(proxy), tun);
}

}  // namespace korvane::sbox
