// Choosing the download for this platform among a release's assets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "updater/updater.hpp"

namespace korvane::updater {

// name is lower case. Linux takes only ".zip"; Windows ".zip", ".7z", ".exe".
bool supportedAssetType(const std::string& name, const std::string& os);
// name (lower case) names an operating system other than os.
bool hasConflictingOS(const std::string& name, const std::string& os);
// name (lower case) names an architecture other than arch.
bool hasConflictingArch(const std::string& name, const std::string& arch);

// The best-scoring asset for os/arch, or nullopt when none qualifies.
std::optional<ReleaseAsset> selectAsset(const std::vector<ReleaseAsset>& assets, const std::string& os,
                                        const std::string& arch);

}  // namespace korvane::updater
