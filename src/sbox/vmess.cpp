#include "sbox/builders.hpp"
#include "sbox/outbound_common.hpp"

namespace korvane::sbox {
namespace {

Outbound vmessOutbound(const urlparse::VMess& link) {
  Outbound proxy{.Type = "vmess",
                 .Tag = "proxy",
                 .Server = link.Host,
                 .ServerPort = link.Port,
                 .UUID = link.ID,
                 .Security = "auto"};
  if (link.TLS == "tls") proxy.TLS = detail::plainTLS(link.SNI.empty() ? link.Host : link.SNI);
  return proxy;
}

const std::string& hostHeader(const urlparse::VMess& link) {
  return link.HostHeader.empty() ? link.Host : link.HostHeader;
}

}  // namespace

base::Result<Config> BuildVMessTCP(const urlparse::VMess& link, const Ports& ports, const OptionalTun& tun) {
  Outbound proxy = vmessOutbound(link);
  if (link.Type == "http") proxy.Transport = detail::makeTransport("http", link.Path, hostHeader(link));
  return detail::assemble(ports, std::move(proxy), tun);
}

base::Result<Config> BuildVMessWS(const urlparse::VMess& link, const Ports& ports, const OptionalTun& tun) {
  Outbound proxy = vmessOutbound(link);
  proxy.Transport = detail::makeTransport("ws", link.Path, hostHeader(link));
  return detail::assemble(ports, std::move(proxy), tun);
}

}  // namespace korvane::sbox
