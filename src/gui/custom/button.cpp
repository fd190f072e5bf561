#include "gui/custom/button.hpp"

#include <cmath>

#include <QPainter>

#include "gui/custom/accessibility.hpp"

namespace korvane::custom {
namespace {

constexpr qreal kRadius = 10;
constexpr double kDisabledDim = 0.45;
constexpr int kPressedAlpha = 55;
constexpr auto kTapDelay = std::chrono::milliseconds(90);

}  // namespace

Button::Button(const QString& t, std::function<void()> onTapped, QWidget* parent)
    : pressable(parent, "button"), text(t) {
  OnTapped = std::move(onTapped);
  bg.radius = kRadius;
  overlay.radius = kRadius;
  label.style.bold = true;
  label.alignment = i18n::TextAlign::Center;
  Refresh();
}

void Button::SetText(const QString& t) {
  text = t;
  Refresh();
  updateGeometry();
  announceNameChange(this);
}

void Button::Tapped() { tapAfter(kTapDelay); }

void Button::Refresh() {
  bg.fill = currentBackground(kDisabledDim);
  overlay.fill = currentOverlay(kPressedAlpha);
  label.text = text;
  label.size = ThemeSize("text");
  label.color = Disabled() ? QColor(220, 220, 220, 255) : textColor;
  Layout();
  update();
}

QSize Button::MinSize() const {
  const QSizeF text = minSizeOf(label);
  return QSize(static_cast<int>(std::ceil(text.width())) + 32,
               static_cast<int>(std::ceil(text.height())) + 16);
}

void Button::Layout() {
  const QRectF full(QPointF(0, 0), QSizeF(size()));
  bg.geom = full;
  overlay.geom = full;
  label.geom = full;
}

void Button::paintEvent(QPaintEvent*) {
  Layout();
  QPainter p(this);
  draw(p, bg);
  draw(p, overlay);
  draw(p, label);
}

void Button::resizeEvent(QResizeEvent*) { Layout(); }

}  // namespace korvane::custom
