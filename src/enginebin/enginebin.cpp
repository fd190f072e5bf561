#include "enginebin/enginebin.hpp"

#include <cstddef>

namespace korvane::enginebin {

// Defined by the generated resource source.
const unsigned char* engineBegin();
std::size_t engineSize();

std::span<const unsigned char> EngineBytes() { return {engineBegin(), engineSize()}; }

}  // namespace korvane::enginebin
