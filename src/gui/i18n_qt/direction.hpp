// The direction helpers on Qt widgets. Which side and which alignment comes
// from gui/i18n; these only build and refill the boxes. UI thread only.
#pragma once

#include <Qt>

#include "gui/i18n/tr.hpp"

class QHBoxLayout;
class QLabel;
class QWidget;

namespace korvane::i18nqt {

// The horizontal alignment flag of a, in absolute screen terms (right for
// trailing in a right-to-left language), so the widget's own layout
// direction cannot flip it again.
Qt::Alignment toQtAlignment(i18n::TextAlign a);

// textAlignForLanguage() as a Qt horizontal alignment.
Qt::Alignment qtAlignForLanguage();

// A new, unparented horizontal box holding a flexible spacer and widget:
// the widget at the right edge for right-to-left languages, at the left edge
// otherwise. No margins; the theme's standard spacing between members.
QHBoxLayout* alignTrailingBox(QWidget* widget);

// Replaces box's members by the pair alignTrailingBox would hold and
// refreshes it; does nothing when box or widget is missing. Removed members
// other than widget are deleted.
void applyDirectionalRow(QHBoxLayout* box, QWidget* widget);

// A new, unparented horizontal box filled by applyDirectionalRow.
QHBoxLayout* directionalRow(QWidget* widget);

// Aligns label's text to the trailing edge (right-to-left) or the leading
// one, keeping its vertical alignment, and refreshes it; nothing without a
// label.
void applyDirectionalLabel(QLabel* label);

}  // namespace korvane::i18nqt
