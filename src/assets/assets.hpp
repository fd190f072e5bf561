// Images and fonts compiled into the executable, handed out by name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.hpp"

namespace korvane::assets {

using Bytes = std::span<const std::uint8_t>;  // shared, read-only, lives for the process

// An image by its exact path ("img/app.png"), aliases included; otherwise
// "asset not found: <path>".
base::Result<Bytes> GetAsset(std::string_view path);

// A font by its exact name ("IRANYEKAN", "IRANYEKAN-BOLD", ...); otherwise
// "font not found: <name>".
base::Result<Bytes> GetFont(std::string_view name);

}  // namespace korvane::assets
