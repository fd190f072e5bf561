// Hands a theme to Qt's own widgets (entries, menus, scroll bars, dialogs).
#pragma once

#include "gui/custom/theme.hpp"

namespace korvane::custom {

// Fusion style, a palette from the theme's colours, the theme font at the
// "text" size, and a style sheet for the input borders. UI thread.
void applyToApplication(QApplication& app, const Theme& theme);

}  // namespace korvane::custom
