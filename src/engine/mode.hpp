// The connection mode of a run.
#pragma once

#include <string>

namespace korvane::engine {

enum class Mode : int { Proxy = 0, TUN = 1, AppVPN = 2 };

// "proxy", "tun" or "app_vpn"; any other value prints "proxy".
std::string String(Mode mode);

}  // namespace korvane::engine
