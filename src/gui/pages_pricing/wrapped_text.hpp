// A paragraph of plain text wrapped at word boundaries (a longer word broken)
// to a width, for a painted widget that reports its height for a width as a
// word-wrapped label does. Shaping is what costs: the text is shaped once
// unwrapped, which answers every width it fits, and laid out again only to
// be drawn and for a width it must wrap at.
#pragma once

#include <memory>

#include <QFont>
#include <QString>

class QPainter;
class QRect;
class QTextLayout;

namespace korvane::pricingpage {

class WrappedText {
 public:
  // alignment: the horizontal alignment in screen terms (AlignAbsolute). A
  // Persian or Arabic text reads from its own first strong letter.
  WrappedText(QString text, QFont font, Qt::Alignment alignment);
  ~WrappedText();
  WrappedText(WrappedText&&) noexcept;
  WrappedText& operator=(WrappedText&&) noexcept;

  const QString& Text() const { return text_; }
  bool Empty() const { return text_.isEmpty(); }
  // The width of the widest line unwrapped, rounded up; 0 when empty.
  int NaturalWidth() const;
  // The height of the text wrapped at width (at least one line), rounded up.
  int HeightFor(int width) const;
  // Draws the text wrapped at rect's width from rect's top.
  void Draw(QPainter& p, const QRect& rect) const;

 private:
  struct Measure {
    int width = -1;
    int height = 0;
  };
  // Lays the text out at width (no wrapping when width < 0) into layout_;
  // the height, rounded up.
  int layOut(int width) const;

  QString text_;
  QFont font_;
  Qt::Alignment alignment_;
  mutable std::unique_ptr<QTextLayout> layout_;
  mutable int layoutWidth_ = -2;  // what layout_ holds; -1 is unwrapped
  mutable int layoutHeight_ = 0;
  mutable int naturalWidth_ = -1;  // not known yet
  mutable int unwrappedHeight_ = 0;
  // The last two wrapped widths asked for: a scroll bar that comes and goes
  // makes a layout ask for two in turn.
  mutable Measure recent_[2];
};

}  // namespace korvane::pricingpage
