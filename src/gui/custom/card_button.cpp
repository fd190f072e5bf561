#include "gui/custom/card_button.hpp"

#include <QPainter>

#include "gui/custom/accessibility.hpp"

namespace korvane::custom {
namespace {

constexpr double kDisabledDim = 0.45;
constexpr int kPressedAlpha = 35;
constexpr auto kTapDelay = std::chrono::milliseconds(70);
constexpr int kContentInset = 12;

}  // namespace

CardButton::CardButton(QWidget* c, std::function<void()> onTapped, QWidget* parent)
    : pressable(parent, "cardButton"), BorderColor(ThemeColor("inputBorder")) {
  OnTapped = std::move(onTapped);
  bgColor = ThemeColor("inputBackground");
  hoverColor = ThemeColor("menuBackground");
  SetContent(c);
}

void CardButton::SetContent(QWidget* c) {
  if (content && content != c) content->deleteLater();
  content = c;
  // Setting the same parent again still resolves fonts and palettes anew.
  if (content && content->parentWidget() != this) content->setParent(this);
  // Placed before it is shown, the content is spared sizing itself to its
  // own hint first.
  Refresh();
  if (content) content->show();
  updateGeometry();
  announceNameChange(this);
}

void CardButton::SetBorder(const QColor& color, qreal width) {
  BorderColor = color;
  BorderWidth = width;
  Refresh();
}

void CardButton::SetCornerRadius(qreal radius) {
  CornerRadius = radius;
  Refresh();
}

void CardButton::SetShadowColor(const QColor& color) {
  shadowColor = color;
  Refresh();
}

void CardButton::Tapped() { tapAfter(kTapDelay); }

void CardButton::Refresh() {
  shadow.fill = shadowColor;
  shadow.radius = CornerRadius;
  bg.fill = currentBackground(kDisabledDim);
  bg.radius = CornerRadius;
  bg.stroke = BorderColor;
  bg.strokeWidth = BorderWidth;
  overlay.fill = currentOverlay(kPressedAlpha);
  overlay.radius = CornerRadius;
  Layout();
  update();
}

QSize CardButton::MinSize() const {
  if (!content) return {40, 40};
  return content->minimumSizeHint().expandedTo(content->minimumSize()) +
         QSize(2 * kContentInset, 2 * kContentInset);
}

bool CardButton::hasHeightForWidth() const { return content && content->hasHeightForWidth(); }

int CardButton::heightForWidth(int width) const {
  if (!hasHeightForWidth()) return QWidget::heightForWidth(width);
  return content->heightForWidth(width - 2 * kContentInset) + 2 * kContentInset;
}

void CardButton::Layout() {
  const QSizeF full(size());
  shadow.geom = QRectF(QPointF(0, 2), full - QSizeF(1, 1));
  bg.geom = QRectF(QPointF(0, 0), full);
  overlay.geom = bg.geom;
  if (content) {
    content->setGeometry(kContentInset, kContentInset, width() - 2 * kContentInset,
                         height() - 2 * kContentInset);
  }
}

void CardButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  draw(p, shadow);
  draw(p, bg);
  draw(p, overlay);
}

void CardButton::resizeEvent(QResizeEvent*) { Layout(); }

}  // namespace korvane::custom
