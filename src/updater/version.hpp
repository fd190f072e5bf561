// Release tags as major.minor.patch.
#pragma once

#include <array>
#include <string_view>

namespace korvane::updater {

// "v2.1.0-rc1+build" -> {2, 1, 0}; a missing or unreadable part is 0.
std::array<long long, 3> parseSemver(std::string_view version);

// 1 when a is newer than b, -1 when older, 0 when equal.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace korvane::updater
