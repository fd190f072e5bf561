// The build settings as one value. Code takes a Settings (usually Default())
// so that tests can hand in their own addresses.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace korvane::buildinfo {

struct Settings {
  std::string BackendURL;        // HTTPS origin of the account backend
  std::string AppID;             // reverse-domain application identifier
  std::string SingleInstanceID;  // hashed into the single-instance port
  std::string Version;           // current version, "2.1.0"
  std::string ReleaseRepo;       // "owner/name" of the release feed
  std::string ReleaseAPIBase;    // release API origin
  std::string StatusMetricsURL;  // status metrics origin; "/metrics" is appended
  std::string StatusKeyMasked;   // masked access key, 60 Base64 characters
  std::array<std::uint8_t, 7> StatusKeyMask{};
  std::string DiscordClientID;  // default chat-presence application id
  std::string WebsiteURL;       // product web site
  bool Packaged = false;        // installed by the system's package manager, which owns the executable
};

// The values compiled into this build.
const Settings& Default();

}  // namespace korvane::buildinfo
