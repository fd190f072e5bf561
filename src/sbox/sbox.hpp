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

// The private directory of this user's engine configurations (they hold the
// server's user id and the statistics secret): "korvane" in $XDG_RUNTIME_DIR
// when that is an existing directory of this user, else "korvane-<uid>" in
// TMPDIR (else /tmp). Created with mode 0700 when missing; refused when it is
// not a real directory owned by this user. Any thread.
base::Result<std::string> ConfigDir();

// Removes the "sbox-*.json" files that earlier runs left in ConfigDir (a
// killed client cannot delete its own). For the client's start-up, once it
// knows it is this user's only client; a missing directory is no error.
base::Status RemoveStaleConfigs();

// Writes config to a new file "sbox-<random>.json" in ConfigDir, created
// exclusively with mode 0600, and returns its full path. Nothing is left
// behind on failure. Any thread.
base::Result<std::string> WriteConfig(const Config& config);

// WriteConfig over a configuration made of these seven members.
base::Result<std::string> WriteConfigTemp(JSONMap log, std::vector<Inbound> inbounds,
                                          std::vector<Outbound> outbounds, std::optional<Route> route,
                                          JSONMap dns, JSONMap ntp, JSONMap experimental);

}  // namespace korvane::sbox
