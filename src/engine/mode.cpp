#include "engine/mode.hpp"

namespace korvane::engine {

std::string String(Mode mode) {
  switch (mode) {
    case Mode::TUN:
      return "tun";
    case Mode::AppVPN:
      return "app_vpn";
    default:
      return "proxy";
  }
}

}  // namespace korvane::engine
