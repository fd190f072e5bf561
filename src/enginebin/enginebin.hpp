// The engine executable supplied with the build, compiled in as data.
#pragma once

#include <span>

namespace korvane::enginebin {

// The bytes of the embedded sing-box; empty when the build embeds none.
std::span<const unsigned char> EngineBytes();

}  // namespace korvane::enginebin
