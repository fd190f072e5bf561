// A Button with an icon and an optional tooltip. Unlike Button, a tap hides
// the tooltip, emits tapped and runs OnTapped at once on the calling (UI)
// thread.
#pragma once

#include <functional>

#include <QIcon>
#include <QString>

#include "assets/assets.hpp"
#include "gui/custom/canvas.hpp"
#include "gui/custom/pressable.hpp"
#include "gui/custom/tooltip.hpp"

namespace korvane::custom {

class CustomIconButton : public pressable {
  Q_OBJECT

 public:
  CustomIconButton(const QString& text, const QIcon& icon, std::function<void()> onTapped,
                   QWidget* parent = nullptr);

  // UI thread, all of them.
  void SetText(const QString& text);
  void SetIcon(const QIcon& icon);
  void SetIconSize(int size);  // below 1 means 18
  void SetIconOnRight(bool onRight);
  void SetCornerRadius(qreal radius);
  void SetBorder(const QColor& color, qreal width);

  // The tooltip text comes from getter each time it shows, passed through
  // the bidirectional formatter, aligned for the current language.
  void SetTooltip(std::function<QString()> getter);
  void SetTooltipHost(QWidget* host);
  bool HasTooltip() const { return tooltip != nullptr; }
  bool TooltipVisible() const { return tooltip && tooltip->Visible(); }
  void HideTooltip();
  void RefreshTooltip();
  Tooltip* TooltipObject() const { return tooltip; }
  // The tooltip's text as it would show now (empty without a tooltip).
  QString TooltipText() const;

  void Tapped() override;
  void Refresh() override;
  QSize MinSize() const;
  QSize minimumSizeHint() const override { return MinSize(); }

  const RectObject& Background() const { return bg; }
  const RectObject& Overlay() const { return overlay; }
  const TextObject& Label() const { return label; }
  const ImageObject& IconObject() const { return icon; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void Layout();
  int iconSide() const;

  QString Text;
  QIcon Icon;
  bool IconOnRight = false;
  int IconSize = 0;
  qreal CornerRadius = 10;
  QColor BorderColor{0, 0, 0, 0};
  qreal BorderWidth = 0;
  RectObject bg;
  RectObject overlay;
  TextObject label;
  ImageObject icon;
  std::function<QString()> tooltipGetter;
  Tooltip* tooltip = nullptr;  // a child of this button
};

CustomIconButton* NewCustomIconButton(const QString& text, const QIcon& icon, std::function<void()> onTapped);

// An icon from image bytes: SVG drawn sharp at any size, or a bitmap (PNG,
// ICO). A null icon when the bytes are neither.
QIcon IconFromData(assets::Bytes data);

// Decodes image bytes. PNG goes straight to Qt's built-in reader, which
// otherwise first loads every image format plugin to ask it.
bool LoadPixmapData(QPixmap& pixmap, const QByteArray& bytes);

}  // namespace korvane::custom
