// The size of the product window, which the bare window copies.
#pragma once

namespace korvane::bench {

inline constexpr int kWindowWidth = 300;
inline constexpr int kWindowHeight = 600;

}  // namespace korvane::bench
