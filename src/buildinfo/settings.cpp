#include "buildinfo/settings.hpp"

#include "buildinfo/settings_values.hpp"

namespace korvane::buildinfo {

const Settings& Default() {
  using namespace generated;
  static const Settings settings{
      .BackendURL = kBackendURL,
      .AppID = kAppID,
      .SingleInstanceID = kSingleInstanceID,
      .Version = kVersion,
      .ReleaseRepo = kReleaseRepo,
      .ReleaseAPIBase = kReleaseAPIBase,
      .StatusMetricsURL = kStatusMetricsURL,
      .StatusKeyMasked = kStatusKeyMasked,
      .StatusKeyMask = kStatusKeyMask,
      .DiscordClientID = kDiscordClientID,
      .WebsiteURL = kWebsiteURL,
      .Packaged = kPackaged,
  };
  return settings;
}

}  // namespace korvane::buildinfo
