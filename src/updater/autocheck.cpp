#include <cstdlib>

#include "base/format.hpp"
#include "base/log.hpp"
#include "updater/text.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {

namespace {

std::optional<std::string> processEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<ReleaseInfo> runAutoUpdateCheck(const base::Context& ctx, const AutoUpdateCheck& check) {
  const auto getenv = check.Getenv ? check.Getenv : processEnv;
  if (trimSpace(getenv("KORVANE_AUTO_UPDATE").value_or("")) == "0") {
    base::Log("[update] auto-update check is disabled by KORVANE_AUTO_UPDATE=0");
    return std::nullopt;
  }
  const std::string current = trimSpace(check.CurrentVersion);
  const std::string lowered = toLower(current);
  if (current.empty() || lowered == "dev" || lowered == "devel") {
    base::Log("[update] skip check for development build version=%q", current);
    return std::nullopt;
  }
  // Leave the window time to settle first.
  if (ctx.WaitFor(check.Delay)) return std::nullopt;

  std::string repo = trimSpace(getenv("KORVANE_GITHUB_REPO").value_or(""));
  if (repo.empty()) repo = check.DefaultRepo;
  auto [checkCtx, cancel] = base::Context::WithTimeout(ctx, std::chrono::seconds(30));
  auto result = CheckLatest(checkCtx, current, repo, check.ReleaseFeed);
  cancel();
  if (!result) {
    base::Log("[update] check failed: %v", result.error());
    return std::nullopt;
  }
  if (!*result) {
    base::Log("[update] current version %s is up to date", current);
    return std::nullopt;
  }
  const auto& release = **result;
  base::Log("[update] newer version available: current=%s latest=%s asset=%s", current, release.TagName,
            release.Asset.Name);
  return release;
}

}  // namespace korvane::updater
