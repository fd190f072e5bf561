#include <nlohmann/json.hpp>

#include "base/format.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "buildinfo/settings.hpp"
#include "updater/asset.hpp"
#include "updater/fetch.hpp"
#include "updater/text.hpp"
#include "updater/updater.hpp"
#include "updater/version.hpp"

namespace korvane::updater {

namespace {

// The release record; members other than these are ignored.
struct Release {
  std::string tag;
  std::string page;
  bool draft = false;
  bool prerelease = false;
  std::vector<ReleaseAsset> assets;
};

template <class T>
T member(const nlohmann::json& object, const char* key, T fallback) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  return it->get<T>();  // a wrong type throws, which the caller reports
}

base::Result<Release> decodeRelease(const std::string& body) {
  try {
    const auto doc = nlohmann::json::parse(body);
    if (!doc.is_object()) return base::Fail("release response is not an object");
    Release r;
    r.tag = member<std::string>(doc, "tag_name", "");
    r.page = member<std::string>(doc, "html_url", "");
    r.draft = member<bool>(doc, "draft", false);
    r.prerelease = member<bool>(doc, "prerelease", false);
    const auto assets = doc.find("assets");
    if (assets != doc.end() && !assets->is_null()) {
      if (!assets->is_array()) return base::Fail("assets is not a list");
      for (const auto& a : *assets) {
        if (!a.is_object()) return base::Fail("asset is not an object");
        r.assets.push_back({member<std::string>(a, "name", ""),
                            member<std::string>(a, "browser_download_url", ""),
                            member<std::int64_t>(a, "size", 0)});
      }
    }
    return r;
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(base::JsonErrorText(e));
  }
}

}  // namespace

base::Result<std::optional<ReleaseInfo>> CheckLatest(const base::Context& ctx, const std::string& current,
                                                     const std::string& repo, const Feed& feed) {
  if (repo.empty()) return base::Fail("github repo is required");
  base::Log("[update] checking latest release repo=%s current=%s os=%s arch=%s", repo, current, kOS, kArch);

  const std::string apiBase = feed.APIBase.empty() ? buildinfo::Default().ReleaseAPIBase : feed.APIBase;
  constexpr std::size_t kMaxReleaseBody = 16 << 20;
  auto answer = getAnswer(ctx, updaterClient(std::chrono::seconds(20), feed.CAFile, kMaxReleaseBody, true),
                          base::Fmt("%s/repos/%s/releases/latest", apiBase, repo),
                          {{"Accept", "application/vnd.github+json"}});
  if (!answer) {
    if (requestFailure(answer.error())) return base::Fail(base::Errorf("create request: %w", answer.error()));
    return base::Fail(base::Errorf("query latest release: %w", answer.error()));
  }
  if (answer->StatusCode != 200) {
    return base::Fail(base::Fmt("github api status %d: %s", answer->StatusCode, bodySnippet(answer->Body)));
  }
  auto release = decodeRelease(answer->Body);
  if (!release) return base::Fail(base::Errorf("decode release response: %w", release.error()));
  base::Log("[update] latest release api tag=%s assets=%d", release->tag, release->assets.size());

  if (release->draft || release->prerelease) {
    base::Log("[update] latest release skipped tag=%s draft=%v prerelease=%v", release->tag, release->draft,
              release->prerelease);
    return std::optional<ReleaseInfo>();
  }
  if (compareVersions(release->tag, current) <= 0) {
    base::Log("[update] no newer release tag=%s current=%s", release->tag, current);
    return std::optional<ReleaseInfo>();
  }
  const auto asset = selectAsset(release->assets, kOS, kArch);
  if (!asset) return base::Fail(base::Fmt("no suitable release asset found for %s/%s", kOS, kArch));
  base::Log("[update] newer release found tag=%s asset=%s size=%d", release->tag, asset->Name, asset->Size);
  return std::optional<ReleaseInfo>(ReleaseInfo{release->tag, release->page, *asset, release->assets});
}

}  // namespace korvane::updater
