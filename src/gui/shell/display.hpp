// Whether the program can open a window before it asks Qt to: Qt ends the
// process when its platform cannot connect.
#pragma once

#include <functional>

namespace korvane::shell {

inline constexpr const char* kNoDisplayMessage = "no display: Korvane needs X11 or Wayland";

using GetEnv = std::function<const char*(const char*)>;

// True when the platform Qt will use can be reached: a window system (X11
// through DISPLAY, or Wayland through WAYLAND_DISPLAY when Qt has its Wayland
// plugin), or a platform chosen in QT_QPA_PLATFORM that needs none
// (offscreen, minimal, vnc). Any thread; needs no QGuiApplication.
bool displayAvailable(const GetEnv& env);

}  // namespace korvane::shell
