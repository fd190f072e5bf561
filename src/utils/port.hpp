#pragma once

#include <cstdint>

#include "base/error.hpp"

namespace korvane::utils {

// A TCP port on 127.0.0.1 that is free at this moment only. Any thread.
base::Result<std::uint16_t> PickFreePort();

}  // namespace korvane::utils
