// Looks at and closes top-level windows of a test's X server from outside,
// as a window manager or a user would.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane::testsupport {

struct WindowInfo {
  unsigned long id = 0;
  std::string title;
  int width = 0;
  int height = 0;
  bool viewable = false;
};

// The top-level windows (children of the root) named title exactly.
std::vector<WindowInfo> WindowsNamed(const std::string& display, const std::string& title);

// Sends WM_DELETE_WINDOW, as the window's close button does.
bool RequestClose(const std::string& display, unsigned long window);

}  // namespace korvane::testsupport
