#include "gui/custom/canvas.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

namespace korvane::custom {

QFont fontOf(const TextObject& t) {
  QFont font = t.face ? *t.face : ThemeFont(t.style);
  if (t.face && t.style.bold) font.setWeight(QFont::Bold);
  if (t.style.italic) font.setItalic(true);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(t.size))));
  return font;
}

QSizeF minSizeOf(const TextObject& t) {
  if (t.text.isEmpty()) return {0, 0};
  const QFontMetricsF metrics(fontOf(t));
  const QSizeF extent = metrics.size(0, t.text);
  return {std::ceil(extent.width()), std::ceil(extent.height())};
}

Qt::Alignment qtAlignment(i18n::TextAlign a) {
  switch (a) {
    case i18n::TextAlign::Center:
      return Qt::AlignHCenter;
    case i18n::TextAlign::Trailing:
      return Qt::AlignRight | Qt::AlignAbsolute;
    case i18n::TextAlign::Leading:
      break;
  }
  return Qt::AlignLeft | Qt::AlignAbsolute;
}

void draw(QPainter& p, const RectObject& r) {
  const bool stroked = r.strokeWidth > 0 && r.stroke.alpha() > 0;
  // A clear rectangle (an overlay at rest) still costs a filled path.
  if (r.hidden || r.geom.isEmpty() || (r.fill.alpha() == 0 && !stroked)) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal inset = r.strokeWidth / 2;
  const QRectF area = r.geom.adjusted(inset, inset, -inset, -inset);
  const qreal radius = std::clamp(r.radius - inset, 0.0, std::min(area.width(), area.height()) / 2);
  p.setBrush(r.fill);
  if (stroked) {
    p.setPen(QPen(r.stroke, r.strokeWidth));
  } else {
    p.setPen(Qt::NoPen);
  }
  p.drawRoundedRect(area, radius, radius);
  p.restore();
}

void draw(QPainter& p, const CircleObject& c) {
  if (c.hidden || c.geom.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c.fill);
  p.drawEllipse(c.geom);
  p.restore();
}

std::unique_ptr<QTextLayout> layoutOf(const TextObject& t) {
  QString text = t.text;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  auto layout = std::make_unique<QTextLayout>(text, fontOf(t));
  QTextOption option(qtAlignment(t.alignment));
  // A Persian or Arabic text reads from its own first strong character, so
  // punctuation at its ends lands on the right side in any layout.
  option.setTextDirection(!t.leftToRight && t.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  qreal height = 0;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(t.geom.width());
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout->endLayout();
  layout->setPosition(QPointF(t.geom.left(), t.geom.top() + (t.geom.height() - height) / 2));
  return layout;
}

void draw(QPainter& p, const TextObject& t) {
  if (t.hidden || t.text.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(t.color);
  layoutOf(t)->draw(&p, QPointF(0, 0));
  p.restore();
}

void draw(QPainter& p, const ImageObject& i) {
  if (i.hidden || i.icon.isNull() || i.geom.isEmpty()) return;
  i.icon.paint(&p, i.geom.toAlignedRect());
}

}  // namespace korvane::custom
