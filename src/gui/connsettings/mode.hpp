// The connection-mode button's rules: the cycle, its icon and tooltip, and
// when the App VPN button shows.
#pragma once

#include <string_view>

#include "engine/mode.hpp"

namespace korvane::connsettings {

using engine::Mode;

// proxy -> TUN -> App VPN -> proxy.
Mode nextMode(Mode mode);

// "tooltip.proxy", "tooltip.tunnel" or "tooltip.split".
std::string_view modeTooltipKey(Mode mode);

// The button's icon asset and the one to use when that is missing (empty
// when there is none). Proxy mode draws the button flat; the tunnel modes
// draw it filled.
struct ModeIcon {
  std::string_view asset;
  std::string_view fallback;
  bool filled = false;
};
ModeIcon modeIcon(Mode mode);

// The App VPN button, its cell and the gap before it show in App VPN mode only.
bool showsAppVPNButton(Mode mode);

}  // namespace korvane::connsettings
