#include "updater/asset.hpp"

#include <array>
#include <string_view>

#include "updater/text.hpp"

namespace korvane::updater {

namespace {

constexpr std::array<std::string_view, 7> kArchWords = {"amd64", "x86_64", "arm64", "aarch64",
                                                        "386",   "armv7",  "armv6"};

bool isChecksumOrSignature(const std::string& name) {
  return contains(name, ".sha") || contains(name, "checksum") || contains(name, ".sig");
}

bool sameArch(std::string_view word, const std::string& arch) {
  if (word == arch) return true;
  if (arch == "amd64" && word == "x86_64") return true;
  if (arch == "arm64" && word == "aarch64") return true;
  return false;
}

int windowsExtensionBonus(const std::string& name) {
  if (endsWith(name, ".exe")) return 35;
  if (endsWith(name, ".zip")) return 25;
  if (endsWith(name, ".7z")) return 15;
  if (endsWith(name, ".msi")) return 5;
  return 0;
}

}  // namespace

bool supportedAssetType(const std::string& name, const std::string& os) {
  if (os == "windows") return endsWith(name, ".zip") || endsWith(name, ".7z") || endsWith(name, ".exe");
  return endsWith(name, ".zip");
}

bool hasConflictingOS(const std::string& name, const std::string& os) {
  return os != "windows" && contains(name, "windows");
}

bool hasConflictingArch(const std::string& name, const std::string& arch) {
  for (const auto word : kArchWords) {
    if (contains(name, word) && !sameArch(word, arch)) return true;
  }
  return false;
}

std::optional<ReleaseAsset> selectAsset(const std::vector<ReleaseAsset>& assets, const std::string& os,
                                        const std::string& arch) {
  std::optional<ReleaseAsset> best;
  int bestScore = -1;
  for (const auto& asset : assets) {
    const std::string name = toLower(asset.Name);
    if (!supportedAssetType(name, os) || isChecksumOrSignature(name)) continue;
    if (hasConflictingOS(name, os) || hasConflictingArch(name, arch)) continue;
    int score = 0;
    if (contains(name, "korvane")) score += 20;
    if (name == "korvane.zip") score += 25;
    if (contains(name, os)) score += 30;
    if (contains(name, arch)) score += 25;
    if (os == "windows") score += windowsExtensionBonus(name);
    if (score > bestScore) {
      best = asset;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace korvane::updater
