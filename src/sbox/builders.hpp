// The four outbound builders, one per share-link kind and transport, and the
// choice among them. A Build* function assembles the configuration; its New*
// sibling also writes it (WriteConfig) and returns the engine handle for that
// file and its ports.
// Build* writes ports.Secret as given; New* makes one when it is empty.
#pragma once

#include <optional>

#include "base/error.hpp"
#include "sbox/config.hpp"
#include "sbox/handle.hpp"
#include "sbox/sbox.hpp"
#include "sbox/tun.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::sbox {

using OptionalTun = std::optional<TunOptions>;
using HandlePtr = std::shared_ptr<Handle>;

base::Result<Config> BuildVlessTCP(const urlparse::Vless& link, const Ports& ports, const OptionalTun& tun);
base::Result<Config> BuildVlessWS(const urlparse::Vless& link, const Ports& ports, const OptionalTun& tun);
base::Result<Config> BuildVMessTCP(const urlparse::VMess& link, const Ports& ports, const OptionalTun& tun);
base::Result<Config> BuildVMessWS(const urlparse::VMess& link, const Ports& ports, const OptionalTun& tun);

// With a statistics port and no secret in ports, a fresh secret is made; the
// handle's Ports carry the secret that the file holds. The handle has not
// started; closing it removes the file. Any thread.
base::Result<HandlePtr> NewVlessTCP(const urlparse::Vless& link, Ports ports, const OptionalTun& tun,
                                  HandleOptions options = {});
base::Result<HandlePtr> NewVlessWS(const urlparse::Vless& link, Ports ports, const OptionalTun& tun,
                                  HandleOptions options = {});
base::Result<HandlePtr> NewVMessTCP(const urlparse::VMess& link, Ports ports, const OptionalTun& tun,
                                  HandleOptions options = {});
base::Result<HandlePtr> NewVMessWS(const urlparse::VMess& link, Ports ports, const OptionalTun& tun,
                                  HandleOptions options = {});

enum class BuilderKind { VlessTCP, VlessWS, VMessTCP, VMessWS };

// From the parsed link alone: "ws" (exactly) picks the WebSocket builder of
// the link's kind, anything else the TCP one.
BuilderKind ChooseBuilder(const urlparse::Link& link);

// The chosen builder's Build* and New*.
base::Result<Config> BuildForLink(const urlparse::Link& link, const Ports& ports, const OptionalTun& tun);
base::Result<HandlePtr> NewForLink(const urlparse::Link& link, Ports ports, const OptionalTun& tun,
                                   HandleOptions options = {});

// Writes a built configuration; the file and ports are what the engine
// handle will hold. Any thread.
base::Result<ConfigFile> WriteConfigFile(const Config& config, const Ports& ports);

}  // namespace korvane::sbox
