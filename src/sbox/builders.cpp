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
base::Result<HandlePtr> buildAndWrite(base::Result<Config> (*build)(const LinkT&, const Ports&, const OptionalTun&),
                                      const LinkT& link, Ports ports, const OptionalTun& tun,
                                      HandleOptions options) {
  if (auto st = ensureSecret(ports); !st) return base::Fail(st.error());
  auto config = build(link, ports, tun);
  if (!config) return base::Fail(config.error());
  auto file = WriteConfigFile(*config, ports);
  if (!file) return base::Fail(file.error());
  return std::make_shared<Handle>(std::move(file->Path), std::move(file->ports), std::move(options));
}

}  // namespace

base::Result<ConfigFile> WriteConfigFile(const Config& config, const Ports& ports) {
  auto path = WriteConfig(config);
  if (!path) return base::Fail(path.error());
  return ConfigFile{.Path = std::move(*path), .ports = ports};
}

base::Result<HandlePtr> NewVlessTCP(const urlparse::Vless& link, Ports ports, const OptionalTun& tun,
                                  HandleOptions options) {
  return buildAndWrite(&BuildVlessTCP, link, std::move(ports), tun, std::move(options));
}
base::Result<HandlePtr> NewVlessWS(const urlparse::Vless& link, Ports ports, const OptionalTun& tun,
                                  HandleOptions options) {
  return buildAndWrite(&BuildVlessWS, link, std::move(ports), tun, std::move(options));
}
base::Result<HandlePtr> NewVMessTCP(const urlparse::VMess& link, Ports ports, const OptionalTun& tun,
                                  HandleOptions options) {
  return buildAndWrite(&BuildVMessTCP, link, std::move(ports), tun, std::move(options));
}
base::Result<HandlePtr> NewVMessWS(const urlparse::VMess& link, Ports ports, const OptionalTun& tun,
                                  HandleOptions options) {
  return buildAndWrite(&BuildVMessWS, link, std::move(ports), tun, std::move(options));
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

base::Result<HandlePtr> NewForLink(const urlparse::Link& link, Ports ports, const OptionalTun& tun,
                                   HandleOptions options) {
  switch (ChooseBuilder(link)) {
    case BuilderKind::VlessTCP:
      return NewVlessTCP(std::get<urlparse::Vless>(link), std::move(ports), tun, std::move(options));
    case BuilderKind::VlessWS:
      return NewVlessWS(std::get<urlparse::Vless>(link), std::move(ports), tun, std::move(options));
    case BuilderKind::VMessTCP:
      return NewVMessTCP(std::get<urlparse::VMess>(link), std::move(ports), tun, std::move(options));
    case BuilderKind::VMessWS:
      return NewVMessWS(std::get<urlparse::VMess>(link), std::move(ports), tun, std::move(options));
  }
  return base::Fail("unsupported link type");
}

}  // namespace korvane::sbox
