// The gallery window: one section per widget family, every state side by
// side, rows mirrored for right-to-left languages the way the pages do it.
#pragma once

#include <QWidget>

namespace korvane::gallery {

// Builds the window for the current language. UI thread.
QWidget* BuildGallery();

// Puts the widgets that only show after a pointer event (tooltips) into
// their visible state. Call once the window is laid out. UI thread.
void ShowTooltips(QWidget* gallery);

}  // namespace korvane::gallery
