#include "gui/pages_pricing/shapes.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "gui/custom/fonts.hpp"

namespace korvane::pricingpage {

Panel::Panel(std::vector<Layer> layers, QWidget* parent) : QWidget(parent), layers_(std::move(layers)) {}

void Panel::SetLayers(std::vector<Layer> layers) {
  layers_ = std::move(layers);
  update();
}

void Panel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (const Layer& l : layers_) {
    custom::RectObject r;
    r.geom = QRectF(rect()).adjusted(l.inset, l.inset, -l.inset, -l.inset);
    r.fill = l.fill;
    r.stroke = l.stroke;
    r.strokeWidth = l.strokeWidth;
    r.radius = l.radius;
    custom::draw(p, r);
  }
}

namespace {
constexpr qreal kChipPadX = 8;
constexpr qreal kChipPadY = 3;

custom::TextObject chipText(std::optional<QFont> face) {
  custom::TextObject t;
  t.size = 10;
  t.style = {.bold = true, .monospace = true};
  t.alignment = i18n::TextAlign::Center;
  t.face = std::move(face);
  t.leftToRight = true;
  return t;
}

// The bidi isolates take no room but split the text into more runs to shape.
QString withoutIsolates(QString text) {
  text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
  return text;
}

}  // namespace

QFont PriceChip::FontFrom(std::optional<QFont> face) { return custom::fontOf(chipText(std::move(face))); }

PriceChip::PriceChip(const QString& text, bool disabled, const QFont& font) : text_(chipText(font)) {
  bg_.strokeWidth = 1;
  bg_.radius = 11;
  text_.text = text;
  SetDisabled(disabled);
  // One line: its advance and the font's height, without laying out a
  // paragraph.
  const QFontMetricsF metrics(font);
  size_ = {std::max(86, static_cast<int>(std::ceil(metrics.horizontalAdvance(withoutIsolates(text)) + 2 * kChipPadX))),
           std::max(27, static_cast<int>(std::ceil(metrics.height() + 2 * kChipPadY)))};
}

void PriceChip::SetDisabled(bool disabled) {
  bg_.fill = disabled ? QColor(22, 42, 31, 255) : QColor(24, 123, 66, 255);
  bg_.stroke = disabled ? QColor(42, 76, 55, 255) : QColor(62, 188, 113, 255);
  text_.color = disabled ? QColor(198, 208, 202, 255) : QColor(255, 255, 255, 255);
}

void PriceChip::Draw(QPainter& p, const QRect& where) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  bg_.geom = QRectF(where).adjusted(0.5, 0.5, -0.5, -0.5);
  text_.geom = QRectF(where);
  custom::draw(p, bg_);
  custom::draw(p, text_);
  p.restore();
}

NoticeIcon::NoticeIcon(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NoticeIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(width(), height()) - 1;
  const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
  p.setPen(QPen(QColor(86, 132, 104, 255), 1));
  p.setBrush(QColor(26, 38, 32, 255));
  p.drawEllipse(circle);
  custom::TextObject i;
  i.text = QStringLiteral("i");
  i.size = 11;
  i.style.bold = true;
  i.color = QColor(156, 194, 168, 255);
  i.alignment = i18n::TextAlign::Center;
  i.geom = circle;
  custom::draw(p, i);
}

FitTitle::FitTitle(const QString& text, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pricingTitle"));
  text_.text = text;
  text_.color = QColor(230, 232, 236, 255);
  text_.alignment = i18n::TextAlign::Center;
  text_.face = custom::FontResource("IRANYEKAN-BLACK");
  text_.size = kLargest;
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void FitTitle::SetText(const QString& text) {
  text_.text = text;
  fit();
  updateGeometry();
  update();
}

QSize FitTitle::minimumSizeHint() const {
  return {0, static_cast<int>(std::ceil(custom::minSizeOf(text_).height()))};
}

QSize FitTitle::sizeHint() const {
  return {static_cast<int>(std::ceil(custom::minSizeOf(text_).width())), minimumSizeHint().height()};
}

void FitTitle::fit() {
  if (width() <= 0) return;
  text_.size = kLargest;
  while (text_.size > kSmallest && custom::minSizeOf(text_).width() > width()) text_.size -= 1;
  text_.geom = QRectF(rect());
}

void FitTitle::resizeEvent(QResizeEvent*) { fit(); }

void FitTitle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  text_.geom = QRectF(rect());
  custom::draw(p, text_);
}

}  // namespace korvane::pricingpage
