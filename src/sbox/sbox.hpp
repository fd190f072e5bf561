// The base configuration shared by all modes, the statistics secret and the
// writer of a run's configuration file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "sbox/config.hpp"

namespace korvane::sbox {

// What a builder hands on: the written file and the ports (with the secret)
// that the run listens on.
struct ConfigFile {
  std::string Path{};
  Ports ports{};
};

// Log level "info", the SOCKS and HTTP inbounds on 127.0.0.1 and, when
// ports.Stats is not 0, the statistics endpoint guarded by ports.Secret.
Config BuildBaseConfig(const Ports& ports);

// A fresh secret for the statistics endpoint: 256 bits from the system's
// cryptographic source, as lower-case hex. Any thread.
base::Result<std::string> NewStatsSecret();

// Writes config to a new file "sbox-<random>.json" in TMPDIR (else /tmp),
// created exclusively with mode 0600, and returns its full path. Nothing is
// left behind on failure. Any thread.
base::Result<std::string> WriteConfig(const Config& config);

// WriteConfig over a configuration made of these seven members.
base::Result<std::string> WriteConfigTemp(JSONMap log, std::vector<Inbound> inbounds,
                                          std::vector<Outbound> outbounds, std::optional<Route> route,
                                          JSONMap dns, JSONMap ntp, JSONMap experimental);

}  // namespace korvane::sbox
