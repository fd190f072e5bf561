/*
 * Walks the mode button through one full cycle from Proxy and checks the next mode, the App VPN
 * button, the tooltip key and the icon at each stop or for chosen modes.
 */
#include "gui/connsettings/mode.hpp"

#include <gtest/gtest.h>

namespace korvane::connsettings {
namespace {

TEST(ModeButton, CyclesThroughTheThreeModesAndShowsAppVPNOnlyInItsMode) {
  Mode mode = Mode::Proxy;
  const Mode want[] = {Mode::TUN, Mode::AppVPN, Mode::Proxy};
  const bool shown[] = {false, true, false};
  const std::string_view tips[] = {"tooltip.tunnel", "tooltip.split", "tooltip.proxy"};
  for (int tap = 0; tap < 3; ++tap) {
    mode = nextMode(mode);
    EXPECT_EQ(mode, want[tap]) << tap;
    EXPECT_EQ(showsAppVPNButton(mode), shown[tap]) << tap;
    EXPECT_EQ(modeTooltipKey(mode), tips[tap]) << tap;
  }
  // A value outside the enum falls back to Proxy, so the cycle can go on from there.
  EXPECT_EQ(nextMode(static_cast<Mode>(7)), Mode::Proxy);
  EXPECT_EQ(modeIcon(Mode::AppVPN).fallback, "img/vpn-on.png");
  EXPECT_FALSE(modeIcon(Mode::Proxy).filled);
}

}  // namespace
}  // namespace korvane::connsettings
