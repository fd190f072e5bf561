#include "gui/pages_pricing/plan_card.hpp"

#include <algorithm>

#include <QPainter>

namespace korvane::pricingpage {

namespace {

struct BarColors {
  QColor solid;
  QColor faint;
};

BarColors barColors(bool selected, bool disabled) {
  if (disabled) return {{38, 56, 46, 255}, {38, 56, 46, 18}};
  if (selected) return {{64, 249, 155, 255}, {64, 249, 155, 28}};
  return {{45, 90, 65, 255}, {64, 249, 155, 28}};
}

}  // namespace

PlanCard::PlanCard(const PlanCardTexts& texts, PriceChip chip, const PlanCardLook& look, bool disabled,
                   QWidget* parent)
    : QWidget(parent),
      title_(texts.title, look.title, look.alignment),
      description_(texts.description, look.body, look.alignment),
      chip_(std::move(chip)),
      pad_(look.pad),
      spacing_(look.spacing),
      rightToLeft_(look.rightToLeft) {
  setObjectName(QStringLiteral("planCard"));
  setAccessibleName(texts.spoken);
  const BarColors bars = barColors(false, disabled);
  solid_ = bars.solid;
  faint_ = bars.faint;
}

void PlanCard::SetState(bool selected, bool disabled) {
  const BarColors bars = barColors(selected, disabled);
  solid_ = bars.solid;
  faint_ = bars.faint;
  chip_.SetDisabled(disabled);
  update();
}

int PlanCard::heightForWidth(int width) const {
  const int inner = std::max(width - 2 * sideMargin(), 1);
  int height = pad_ + title_.HeightFor(inner) + spacing_ + chip_.Size().height() + pad_;
  if (!description_.Empty()) height += spacing_ + description_.HeightFor(inner);
  return height;
}

QSize PlanCard::minimumSizeHint() const {
  // Narrower than its texts it wraps them, and a layout takes the height
  // from heightForWidth: measuring the texts here would shape them for a
  // width they are never shown at.
  return {chip_.Size().width() + 2 * sideMargin(), 2 * pad_ + chip_.Size().height()};
}

QSize PlanCard::sizeHint() const {
  const int widest = std::max({title_.NaturalWidth(), description_.NaturalWidth(), chip_.Size().width()});
  return {widest + 2 * sideMargin(), heightForWidth(widest + 2 * sideMargin())};
}

void PlanCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, kBarWidth, height()), rightToLeft_ ? solid_ : faint_);
  p.fillRect(QRect(width() - kBarWidth, 0, kBarWidth, height()), rightToLeft_ ? faint_ : solid_);

  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(palette().color(QPalette::WindowText));
  const int side = sideMargin();
  const int inner = std::max(width() - 2 * side, 1);
  int y = pad_;
  const int titleHeight = title_.HeightFor(inner);
  title_.Draw(p, QRect(side, y, inner, titleHeight));
  y += titleHeight + spacing_;

  const QSize chipSize = chip_.Size();
  const int chipX = rightToLeft_ ? side : width() - side - chipSize.width();
  chip_.Draw(p, QRect(QPoint(chipX, y), chipSize));
  y += chipSize.height();

  if (!description_.Empty()) {
    y += spacing_;
    description_.Draw(p, QRect(side, y, inner, description_.HeightFor(inner)));
  }
}

}  // namespace korvane::pricingpage
