#include "sbox/builders.hpp"

namespace korvane::sbox {
namespace {

// Gives a run with a statistics endpoint its own secret when the caller did
// not bring one.
base::Status ensureSecret(Ports& ports) {
  if (ports.Stats == 0 || !ports.Secret.empty()) return {};
  auto secret = NewStatsSecret();
  if (!secret) return base::Fail(secret.error());
  ports.Secret = std::move(*secret);
  return {};
}

template <class LinkT>
base::Result<ConfigFile> buildAndWrite(base::Result<Config> (*build)(const LinkT&, const Ports&,
                                                                     const OptionalTun&),
                                       const LinkT& link, Ports ports, const OptionalTun& tun) {
  if (auto st = ensureSecret(ports); !st) return base::Fail(st.error());
  auto config = build(link, ports, tun);
  if (!config) return base::Fail(config.error());
  return WriteConfigFile(*config, ports);
}

}  // namespace

base::Result<ConfigFile> WriteConfigFile(const Config& config, const Ports& ports) {
  auto path = WriteConfig(config);
  if (!path) return base::Fail(path.error());
  return ConfigFile{.Path = std::move(*path), .ports = ports};
}

base::Result<ConfigFile> NewVlessTCP(const urlparse::Vless& link, Ports ports, const OptionalTun& tun) {
  return buildAndWrite(&BuildVlessTCP, link, std::move(ports), tun);
}
base::Result<ConfigFile> NewVlessWS(const urlparse::Vless& link, Ports ports, const OptionalTun& tun) {
  return buildAndWrite(&BuildVlessWS, link, std::move(ports), tun);
}
base::Result<ConfigFile> NewVMessTCP(const urlparse::VMess& link, Ports ports, const OptionalTun& tun) {
  return buildAndWrite(&BuildVMessTCP, link, std::move(ports), tun);
}
base::Result<ConfigFile> NewVMessWS(const urlparse::VMess& link, Ports ports, const OptionalTun& tun) {
  return buildAndWrite(&BuildVMessWS, link, std::move(ports), tun);
}

BuilderKind ChooseBuilder(const urlparse::Link& link) {
  if (const auto* vmess = std::get_if<urlparse::VMess>(&link)) {
    return vmess->Net == "ws" ? BuilderKind::VMessWS : BuilderKind::VMessTCP;
  }
  return std::get<urlparse::Vless>(link).Type == "ws" ? BuilderKind::VlessWS : BuilderKind::VlessTCP;
}

base::Result<Config> BuildForLink(const urlparse::Link& link, const Ports& ports, const OptionalTun& tun) {
  switch (ChooseBuilder(link)) {
    case BuilderKind::VlessTCP:
      return BuildVlessTCP(std::get<urlparse::Vless>(link), ports, tun);
    case BuilderKind::VlessWS:
      return BuildVlessWS(std::get<urlparse::Vless>(link), ports, tun);
    case BuilderKind::VMessTCP:
      return BuildVMessTCP(std::get<urlparse::VMess>(link), ports, tun);
    case BuilderKind::VMessWS:
      return BuildVMessWS(std::get<urlparse::VMess>(link), ports, tun);
  }
  return base::Fail("unsupported link type");
}

base::Result<ConfigFile> NewForLink(const urlparse::Link& link, Ports ports, const OptionalTun& tun) {
  switch (ChooseBuilder(link)) {
    case BuilderKind::VlessTCP:
      return NewVlessTCP(std::get<urlparse::Vless>(link), std::move(ports), tun);
    case BuilderKind::VlessWS:
      return NewVlessWS(std::get<urlparse::Vless>(link), std::move(ports), tun);
    case BuilderKind::VMessTCP:
      return NewVMessTCP(std::get<urlparse::VMess>(link), std::move(ports), tun);
    case BuilderKind::VMessWS:
      return NewVMessWS(std::get<urlparse::VMess>(link), std::move(ports), tun);
  }
  return base::Fail("unsupported link type");
}

}  // namespace korvane::sbox
