// Fonts from the built-in assets, registered with Qt once per name.
#pragma once

#include <optional>
#include <string_view>

#include <QFont>

namespace korvane::custom {

// The face of the built-in font with this name ("IRANYEKAN-BOLD"), weight and
// slant read from the file. Registered on the first call; a name that cannot
// be loaded logs "failed to load font <name>: <error>" and gives nothing (and
// is tried again next time). Needs a QGuiApplication. Any thread.
std::optional<QFont> FontResource(std::string_view name);

// Loads the desktop's font configuration, which the toolkit otherwise loads
// on the UI thread before its first text: a task may do it meanwhile. Any
// thread; only the first call costs.
void PrepareFontConfiguration();

}  // namespace korvane::custom
