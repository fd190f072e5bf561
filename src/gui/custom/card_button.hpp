// A rounded card that holds any widget and can be tapped like a Button: the
// press shows for 70 ms, then OnTapped runs once on a new background task.
#pragma once

#include <QPointer>

#include "gui/custom/canvas.hpp"
#include "gui/custom/pressable.hpp"

namespace korvane::custom {

class CardButton : public pressable {
  Q_OBJECT

 public:
  explicit CardButton(QWidget* content = nullptr, std::function<void()> onTapped = {},
                      QWidget* parent = nullptr);

  // UI thread. The card takes ownership of content (and deletes the old one).
  void SetContent(QWidget* content);
  QWidget* Content() const { return content; }
  void SetBorder(const QColor& color, qreal width);
  void SetCornerRadius(qreal radius);
  void SetShadowColor(const QColor& color);

  void Tapped() override;
  void Refresh() override;
  QSize MinSize() const;
  QSize minimumSizeHint() const override { return MinSize(); }
  // A content whose height follows its width (wrapped text) makes the card's
  // follow too.
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

  const RectObject& Shadow() const { return shadow; }
  const RectObject& Background() const { return bg; }
  const RectObject& Overlay() const { return overlay; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Layout();

  QColor BorderColor;
  qreal BorderWidth = 1;
  qreal CornerRadius = 12;
  QPointer<QWidget> content;
  QColor shadowColor{0, 0, 0, 90};
  RectObject bg;
  RectObject shadow;
  RectObject overlay;
};

}  // namespace korvane::custom
