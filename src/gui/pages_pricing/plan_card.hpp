// What a plan row shows inside its card, painted by one widget: the title,
// the price chip on the trailing side and the description, between a solid
// and a faint bar, mirrored for right-to-left languages. One widget and no
// layout per row keeps rebuilding a long list cheap.
#pragma once

#include <optional>

#include <QFont>
#include <QWidget>

#include "gui/pages_pricing/shapes.hpp"
#include "gui/pages_pricing/wrapped_text.hpp"

namespace korvane::pricingpage {

// What every row of one rebuild shares.
struct PlanCardLook {
  QFont title;
  QFont body;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignAbsolute;
  int pad = 0;
  int spacing = 6;  // between title, chip and description, as a box layout keeps
  bool rightToLeft = false;
};

struct PlanCardTexts {
  QString title;
  QString description;  // empty hides it
  QString spoken;       // the accessible name: what a screen reader reads
};

class PlanCard : public QWidget {
 public:
  static constexpr int kBarWidth = 3;

  PlanCard(const PlanCardTexts& texts, PriceChip chip, const PlanCardLook& look, bool disabled,
           QWidget* parent = nullptr);
  // The bars and the chip follow the selection and the disabled state.
  void SetState(bool selected, bool disabled);

  const QString& Title() const { return title_.Text(); }
  const QString& Description() const { return description_.Text(); }
  const PriceChip& Chip() const { return chip_; }
  // Left to right the faint bar is on the left and the solid one on the
  // right; mirrored for right to left.
  bool SolidLeft() const { return rightToLeft_; }
  QColor Solid() const { return solid_; }
  QColor Faint() const { return faint_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int sideMargin() const { return pad_ + kBarWidth; }

  WrappedText title_;
  WrappedText description_;
  PriceChip chip_;
  QColor solid_;
  QColor faint_;
  int pad_;
  int spacing_;
  bool rightToLeft_;
};

}  // namespace korvane::pricingpage
