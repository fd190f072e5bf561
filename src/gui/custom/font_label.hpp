// One line (or several) of text in its own font resource, colour and size,
// inset by the theme's inner padding.
#pragma once

#include <string>

#include <QWidget>

#include "gui/custom/canvas.hpp"

namespace korvane::custom {

class FontLabel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ Text WRITE SetText)

 public:
  // fontSource names a built-in font ("IRANYEKAN-BOLD"); empty, or one that
  // cannot be loaded, means the theme font.
  FontLabel(const QString& text, i18n::TextAlign alignment, const std::string& fontSource,
            QWidget* parent = nullptr);

  // UI thread.
  void SetText(const QString& text);
  QString Text() const { return text.text; }
  void SetAlignment(i18n::TextAlign alignment);
  void SetColor(const QColor& color);
  void SetTextSize(qreal size);
  void SetTextStyle(TextStyle style);
  // Draws the text in a left-to-right paragraph whatever its first letter:
  // for the Persian forms stored in drawing order (sizes, times, the price
  // chip's currency and amount).
  void SetLeftToRight(bool leftToRight);
  QSize MinSize() const;
  QSize minimumSizeHint() const override { return MinSize(); }
  QSize sizeHint() const override { return MinSize(); }
  const TextObject& TextObj() const { return text; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Layout();
  void changed();

  std::string FontSource;
  TextObject text;
};

FontLabel* NewFontLabel(const QString& text, i18n::TextAlign alignment, const std::string& fontSource);

}  // namespace korvane::custom
