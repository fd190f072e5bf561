// The build settings as one value. Code takes a Settings (usually Default())
// so that tests can hand in their own addresses.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
  // A PEM file of certificate authorities to trust beside the system's;
  // empty in every product build. Verification itself is never turned off.
  std::string CAFile;
};

// The values compiled into this build, without any override.
const Settings& Compiled();

// The settings the program runs with: Compiled(), with the development
// overrides applied when this build allows them. Read once. Any thread.
const Settings& Default();

// The notes of the overrides Default() applied; empty in product builds.
const std::vector<std::string>& DevelopmentOverrideNotes();

// Whether this build was configured with KORVANE_DEV_OVERRIDES.
bool DevelopmentOverridesAllowed();

// The environment variables of the development overrides.
inline constexpr const char* kDevBackendURLVar = "KORVANE_DEV_BACKEND_URL";
inline constexpr const char* kDevMetricsURLVar = "KORVANE_DEV_METRICS_URL";
inline constexpr const char* kDevReleaseAPIBaseVar = "KORVANE_DEV_RELEASE_API_BASE";
inline constexpr const char* kDevCAFileVar = "KORVANE_DEV_CA_FILE";
inline constexpr const char* kDevSingleInstanceIDVar = "KORVANE_DEV_SINGLE_INSTANCE_ID";

using EnvLookup = std::function<const char*(const char*)>;

struct Overridden {
  Settings Values;
  // One line per variable that was applied or refused ("KORVANE_DEV_BACKEND_URL
  // = https://127.0.0.1:4000", "KORVANE_DEV_METRICS_URL refused: ..."), for
  // the start-up log.
  std::vector<std::string> Notes;
};

// With allowed false the environment is not read at all. With it true, each
// variable that is set and not empty replaces its setting: the three origins
// only when they start with "https://" (a refused value keeps the compiled
// one and is noted), the CA file and the identifier as given.
Overridden WithDevelopmentOverrides(Settings settings, bool allowed, const EnvLookup& env);

}  // namespace korvane::buildinfo
