// The drawing objects the custom widgets are built from. A widget keeps its
// objects as plain values, sets their colours in its refresh and their
// geometry in its layout, and paints them back to front.
#pragma once

#include <memory>
#include <optional>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"

class QPainter;
class QTextLayout;

namespace korvane::custom {

struct RectObject {
  QRectF geom;
  QColor fill{0, 0, 0, 0};
  QColor stroke{0, 0, 0, 0};
  qreal strokeWidth = 0;
  qreal radius = 0;
  bool hidden = false;
};

struct CircleObject {
  QRectF geom;
  QColor fill{0, 0, 0, 0};
  bool hidden = false;
};

struct TextObject {
  QString text;
  QColor color{0, 0, 0, 255};
  qreal size = 14;
  TextStyle style;
  i18n::TextAlign alignment = i18n::TextAlign::Leading;
  std::optional<QFont> face;  // a font resource; the theme font when empty
  QRectF geom;
  bool hidden = false;
  // Draw in a left-to-right paragraph whatever the first letter: for the
  // stored Persian forms that are written in drawing order ("ایران DNS",
  // " روز %d "). Otherwise the first strong letter decides.
  bool leftToRight = false;
};

struct ImageObject {
  QIcon icon;
  QRectF geom;
  bool hidden = false;
};

// The Qt font a text object is drawn in, at its pixel size.
QFont fontOf(const TextObject& t);
// The extent of the text on one or more lines.
QSizeF minSizeOf(const TextObject& t);
// Screen-fixed alignment: leading is left and trailing right in every
// language, as the pages mirror rows themselves.
Qt::Alignment qtAlignment(i18n::TextAlign a);

void draw(QPainter& p, const RectObject& r);
void draw(QPainter& p, const CircleObject& c);
// The text laid out as draw paints it: one line per line feed, aligned in
// the geometry and centred vertically, positioned in the widget's
// coordinates.
std::unique_ptr<QTextLayout> layoutOf(const TextObject& t);

void draw(QPainter& p, const TextObject& t);
void draw(QPainter& p, const ImageObject& i);

}  // namespace korvane::custom
