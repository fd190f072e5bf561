// Fetching release assets into the update's temporary directory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/context.hpp"
#include "base/error.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {

// The largest download accepted; more is "response too large".
inline constexpr std::size_t kMaxDownload = std::size_t{512} << 20;

// Streams url into dir/<last path element of name> and returns that path.
base::Result<std::filesystem::path> downloadFile(const base::Context& ctx, const std::string& url,
                                                 const std::filesystem::path& dir, const std::string& name,
                                                 const std::string& caFile = "");

}  // namespace korvane::updater
