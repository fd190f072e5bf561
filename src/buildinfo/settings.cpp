#include "buildinfo/settings.hpp"

#include <cstdlib>

#include "buildinfo/settings_values.hpp"

namespace korvane::buildinfo {

const Settings& Compiled() {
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
      .CAFile = {},
  };
  return settings;
}

bool DevelopmentOverridesAllowed() { return generated::kDevelopmentOverrides; }

namespace {

const Overridden& effective() {
  static const Overridden settings = WithDevelopmentOverrides(
      Compiled(), DevelopmentOverridesAllowed(), [](const char* name) { return std::getenv(name); });
  return settings;
}

}  // namespace

const Settings& Default() { return effective().Values; }

const std::vector<std::string>& DevelopmentOverrideNotes() { return effective().Notes; }

Overridden WithDevelopmentOverrides(Settings settings, bool allowed, const EnvLookup& env) {
  Overridden out{std::move(settings), {}};
  if (!allowed) return out;
  const auto value = [&env](const char* name) -> std::string {
    const char* v = env(name);
    return v ? std::string(v) : std::string();
  };
  const auto origin = [&](const char* name, std::string& field) {
    std::string v = value(name);
    if (v.empty()) return;
    // Plain HTTP would send the account's token in clear.
    if (!v.starts_with("https://")) {
      out.Notes.push_back(std::string(name) + " refused: not an https:// origin");
      return;
    }
    while (v.ends_with('/')) v.pop_back();
    field = v;
    out.Notes.push_back(std::string(name) + " = " + v);
  };
  const auto text = [&](const char* name, std::string& field) {
    std::string v = value(name);
    if (v.empty()) return;
    field = v;
    out.Notes.push_back(std::string(name) + " = " + v);
  };
  origin(kDevBackendURLVar, out.Values.BackendURL);
  origin(kDevMetricsURLVar, out.Values.StatusMetricsURL);
  origin(kDevReleaseAPIBaseVar, out.Values.ReleaseAPIBase);
  text(kDevCAFileVar, out.Values.CAFile);
  text(kDevSingleInstanceIDVar, out.Values.SingleInstanceID);
  return out;
}

}  // namespace korvane::buildinfo
