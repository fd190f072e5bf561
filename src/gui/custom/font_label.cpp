/*
 * Draws text inset from the widget's edges by the theme's inner padding. Setters write straight
 * into the text object, with no posting, so they must run on the UI thread. Text, size and style
 * changes go through changed, which also tells the parent layout that the minimum size may differ;
 * the other setters only schedule a repaint.
 */
#include "gui/custom/font_label.hpp"

#include <cmath>

#include <QPainter>

#include "gui/custom/accessibility.hpp"
#include "gui/custom/fonts.hpp"

namespace korvane::custom {

FontLabel::FontLabel(const QString& t, i18n::TextAlign alignment, const std::string& fontSource,
                     QWidget* parent)
    : QWidget(parent), FontSource(fontSource) {
  setObjectName(QStringLiteral("fontLabel"));
  text.text = t;
  text.alignment = alignment;
  text.color = ThemeColor("foreground");
  text.size = ThemeSize("text");
  if (!FontSource.empty()) text.face = FontResource(FontSource);
  Layout();
}

void FontLabel::SetText(const QString& t) {
  text.text = t;
  changed();
  // Comes after the new text is stored, so whoever reads the label in response finds the new
  // words.
  announceNameChange(this);
}

void FontLabel::SetAlignment(i18n::TextAlign alignment) {
  text.alignment = alignment;
  update();
}

void FontLabel::SetColor(const QColor& color) {
  text.color = color;
  update();
}

void FontLabel::SetTextSize(qreal size) {
  text.size = size;
  changed();
}

void FontLabel::SetTextStyle(TextStyle style) {
  text.style = style;
  changed();
}

void FontLabel::SetLeftToRight(bool leftToRight) {
  text.leftToRight = leftToRight;
  update();
}

void FontLabel::changed() {
  updateGeometry();
  Layout();
  update();
}

QSize FontLabel::MinSize() const {
  const QSizeF t = minSizeOf(text);
  const int pad = static_cast<int>(std::lround(ThemeSize("innerPadding")));
  // The text is rounded up before the padding is added, so a fractional size is not cut off: 40.2
  // wide with a padding of 8 gives 41 + 16 = 57.
  return {static_cast<int>(std::ceil(t.width())) + 2 * pad,
          static_cast<int>(std::ceil(t.height())) + 2 * pad};
}

void FontLabel::Layout() {
  const qreal pad = ThemeSize("innerPadding");
  text.geom = QRectF(pad, pad, width() - 2 * pad, height() - 2 * pad);
}

void FontLabel::paintEvent(QPaintEvent*) {
  Layout();
  QPainter p(this);
  draw(p, text);
}

void FontLabel::resizeEvent(QResizeEvent*) { Layout(); }

FontLabel* NewFontLabel(const QString& text, i18n::TextAlign alignment, const std::string& fontSource) {
  return new FontLabel(text, alignment, fontSource);
}

}  // namespace korvane::custom
