// Colour arithmetic shared by the widgets.
#pragma once

#include <QColor>

namespace korvane::custom {

// The colour darkened by factor f the way the toolkit's disabled look does it:
// from the 16-bit premultiplied channels keep the high bytes, scale red, green
// and blue by (1 - f) with truncation, keep alpha, and read the result back as
// a non-premultiplied colour.
QColor dim(const QColor& c, double f);

// Each of red, green and blue multiplied by f (truncated), alpha forced to 255.
QColor scaleOpaque(const QColor& c, double f);

// Straight interpolation of every channel, t in [0, 1].
QColor lerpColor(const QColor& from, const QColor& to, double t);

}  // namespace korvane::custom
