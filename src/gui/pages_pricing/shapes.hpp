// The painted pieces of the subscription page: rounded panels, the price
// chip, the notice icon and the title that shrinks to fit.
#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "gui/custom/canvas.hpp"

namespace korvane::pricingpage {

// Rounded rectangles drawn back to front over the whole widget, each inset
// by its own margin; the widget's layout holds what lies on top. UI thread.
class Panel : public QWidget {
 public:
  struct Layer {
    QColor fill;
    QColor stroke;
    qreal strokeWidth = 0;
    qreal radius = 0;
    qreal inset = 0;
  };
  explicit Panel(std::vector<Layer> layers, QWidget* parent = nullptr);
  void SetLayers(std::vector<Layer> layers);
  const std::vector<Layer>& Layers() const { return layers_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Layer> layers_;
};

// The price on a rounded chip: centred bold text over a fixed-colour
// rectangle, at least 86 x 27. The text is drawn in a left-to-right paragraph
// in every language: priceTextForLanguage already put it in drawing order.
// A drawing object of the plan card, measured once.
class PriceChip {
 public:
  // The font chips are drawn in, from the chip's font resource (none: the
  // theme font). Resolve it once for many chips: each new font is looked up
  // in the font database again.
  static QFont FontFrom(std::optional<QFont> face);

  PriceChip(const QString& text, bool disabled, const QFont& font);
  // The dimmer colours of a chip on a disabled row.
  void SetDisabled(bool disabled);
  QString Text() const { return text_.text; }
  const custom::RectObject& Background() const { return bg_; }
  const custom::TextObject& TextObj() const { return text_; }
  QSize Size() const { return size_; }
  void Draw(QPainter& p, const QRect& where);

 private:
  custom::RectObject bg_;
  custom::TextObject text_;
  QSize size_;
};

// The "i" in a circle beside the renewal notice.
class NoticeIcon : public QWidget {
 public:
  explicit NoticeIcon(QWidget* parent = nullptr);
  QSize minimumSizeHint() const override { return {18, 18}; }
  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One line of canvas text that takes the largest size from 20 down to 15
// whose width fits the cell; it asks for no width of its own.
class FitTitle : public QWidget {
 public:
  static constexpr qreal kLargest = 20;
  static constexpr qreal kSmallest = 15;

  FitTitle(const QString& text, QWidget* parent = nullptr);
  void SetText(const QString& text);
  QString Text() const { return text_.text; }
  qreal TextSize() const { return text_.size; }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();

  custom::TextObject text_;
};

}  // namespace korvane::pricingpage
