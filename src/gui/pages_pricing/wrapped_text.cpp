#include "gui/pages_pricing/wrapped_text.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace korvane::pricingpage {

WrappedText::WrappedText(QString text, QFont font, Qt::Alignment alignment)
    : text_(std::move(text)), font_(std::move(font)), alignment_(alignment) {}

WrappedText::~WrappedText() = default;
WrappedText::WrappedText(WrappedText&&) noexcept = default;
WrappedText& WrappedText::operator=(WrappedText&&) noexcept = default;

int WrappedText::layOut(int width) const {
  if (!layout_) {
    QString shown = text_;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_ = std::make_unique<QTextLayout>(shown, font_);
    layout_->setCacheEnabled(true);
  }
  QTextOption option(alignment_);
  option.setTextDirection(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  // A word longer than the width breaks rather than running off the card.
  option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_->setTextOption(option);
  // Lines sit on whole pixels with the font's leading between them, as a
  // painter's word-wrapped text does.
  const qreal leading = QFontMetricsF(font_).leading();
  qreal height = 0;
  qreal widest = 0;
  bool first = true;
  layout_->beginLayout();
  for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
    line.setLineWidth(width < 0 ? 0 : width);
    if (!first) height = std::ceil(height + leading);
    first = false;
    line.setPosition(QPointF(0, height));
    height += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout_->endLayout();
  const int rounded = static_cast<int>(std::ceil(height));
  layoutWidth_ = width;
  layoutHeight_ = rounded;
  if (width < 0) {
    naturalWidth_ = static_cast<int>(std::ceil(widest));
    unwrappedHeight_ = rounded;
  }
  return rounded;
}

int WrappedText::NaturalWidth() const {
  if (naturalWidth_ < 0 && !text_.isEmpty()) layOut(-1);
  return text_.isEmpty() ? 0 : naturalWidth_;
}

int WrappedText::HeightFor(int width) const {
  if (text_.isEmpty()) return 0;
  width = std::max(width, 1);
  // Measured unwrapped first, the text costs nothing more at any width it
  // fits: a layout asks for several widths while it settles.
  if (naturalWidth_ < 0) layOut(-1);
  if (naturalWidth_ <= width) return unwrappedHeight_;
  if (layoutWidth_ == width) return layoutHeight_;
  for (const Measure& m : recent_) {
    if (m.width == width) return m.height;
  }
  const int height = layOut(width);
  recent_[1] = recent_[0];
  recent_[0] = {width, height};
  return height;
}

void WrappedText::Draw(QPainter& p, const QRect& rect) const {
  if (text_.isEmpty()) return;
  const int width = std::max(rect.width(), 1);
  if (layoutWidth_ != width) layOut(width);
  layout_->draw(&p, rect.topLeft());
}

}  // namespace korvane::pricingpage
