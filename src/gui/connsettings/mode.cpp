#include "gui/connsettings/mode.hpp"

namespace korvane::connsettings {

Mode nextMode(Mode mode) {
  switch (mode) {
    case Mode::Proxy:
      return Mode::TUN;
    case Mode::TUN:
      return Mode::AppVPN;
    default:
      return Mode::Proxy;
  }
}

std::string_view modeTooltipKey(Mode mode) {
  switch (mode) {
    case Mode::TUN:
      return "tooltip.tunnel";
    case Mode::AppVPN:
      return "tooltip.split";
    default:
      return "tooltip.proxy";
  }
}

ModeIcon modeIcon(Mode mode) {
  switch (mode) {
    case Mode::TUN:
      return {"img/vpn-on.png", "", true};
    case Mode::AppVPN:
      return {"img/vpn-app.png", "img/vpn-on.png", true};
    default:
      return {"img/vpn-proxy.png", "", false};
  }
}

bool showsAppVPNButton(Mode mode) { return mode == Mode::AppVPN; }

}  // namespace korvane::connsettings
