// Release integrity: a checksum asset in the sha256sum format ("HEX  NAME"
// lines), either "<asset>.sha256" or a file whose name contains "checksum".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {

// The checksum asset for the chosen one: "<name>.sha256" first, else the
// first asset whose name contains "checksum".
std::optional<ReleaseAsset> findChecksumAsset(const std::vector<ReleaseAsset>& assets,
                                              const std::string& name);

// The lower-case digest listed for name in sha256sum-format text.
base::Result<std::string> digestFor(const std::string& listing, const std::string& name);

// Lower-case hex SHA-256 of a file.
base::Result<std::string> fileSHA256(const std::filesystem::path& path);

// Fetches the release's checksum for asset and compares it with file.
base::Status verifyChecksum(const base::Context& ctx, const ReleaseInfo& release,
                            const std::filesystem::path& file, const std::string& caFile);

}  // namespace korvane::updater
