// An on/off switch drawn as a pill with a sliding knob and a state text.
// Taps, OnChanged and toggled run on the UI thread. A change animates: the knob slides
// and the colours fade over Duration (ease-in-out), the text switches at half
// time.
#pragma once

#include <chrono>
#include <functional>

#include <QSize>
#include <QWidget>

#include "gui/custom/canvas.hpp"
#include "gui/custom/tooltip.hpp"

class QVariantAnimation;

namespace korvane::custom {

// What the pill shows at one moment: the knob between off (0) and on (1),
// the background and text colours, and whether the on text is shown.
struct PillLook {
  qreal knobPos = 0;
  QColor background;
  QColor textColor;
  bool onText = false;
};

// The look elapsed into a change from `from` to `to` lasting duration; a
// duration of 0 or less, or an elapsed time past it, gives `to`.
PillLook pillFrame(const PillLook& from, const PillLook& to, std::chrono::milliseconds elapsed,
                   std::chrono::milliseconds duration);

class TogglePill : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool checked READ Checked WRITE SetChecked NOTIFY toggled)

 public:
  TogglePill(bool checked, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

  // UI thread, all of them.
  bool Checked() const { return checked; }
  void SetChecked(bool on);        // animates, calls OnChanged and emits toggled when it changes
  void SetCheckedSilent(bool on);  // no animation, no OnChanged
  void SetDisabled(bool disabled);
  bool IsDisabled() const { return Disabled; }
  void Tapped();

  void SetTexts(const QString& on, const QString& off);
  void SetBackgrounds(const QColor& on, const QColor& off);
  void SetTextColors(const QColor& on, const QColor& off);
  void SetPillSize(QSize size);
  void SetCornerRadius(qreal radius);      // 0: half the height
  void SetTextSizes(qreal on, qreal off);  // 0: 0.38 of the height
  void SetTextStyles(TextStyle on, TextStyle off);
  void SetDuration(std::chrono::milliseconds duration);

  // The tooltip text from getter, aligned by align (the current language's
  // alignment when not given).
  void SetTooltip(std::function<QString()> getter, std::function<i18n::TextAlign()> align = {});
  void SetTooltipHost(QWidget* host);
  void ShowTooltip();
  void HideTooltip();
  void RefreshTooltip();
  Tooltip* TooltipObject() const { return tooltip; }

  // The tooltip's text as it would show now.
  QString TooltipText() const { return tooltip->CurrentText(); }

  bool Animating() const;
  const RectObject& Background() const { return bg; }
  const CircleObject& KnobObj() const { return knob; }
  const TextObject& Label() const { return label; }
  QSize sizeHint() const override { return PillSize; }
  QSize minimumSizeHint() const override { return PillSize; }

 signals:
  // The state changed by a tap or SetChecked (not by SetCheckedSilent).
  void toggled(bool checked);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  PillLook lookFor(bool on) const;
  void animate();
  void display(const PillLook& look);
  QSizeF layoutSize() const;

  bool checked;
  bool Disabled = false;
  std::function<void(bool)> OnChanged;
  QColor OnBG{34, 197, 94, 255};
  QColor OffBG{60, 63, 68, 255};
  QColor Knob{255, 255, 255, 255};
  QColor OnColor{255, 255, 255, 230};
  QColor OffColor{200, 200, 200, 255};
  QString OnText = QStringLiteral("ON");
  QString OffText = QStringLiteral("OFF");
  QSize PillSize{90, 40};
  qreal CornerRadius = 0;
  qreal OnTextSize = 0;
  qreal OffTextSize = 0;
  TextStyle TextStyleOn{.bold = true};
  TextStyle TextStyleOff;
  std::chrono::milliseconds Duration{180};
  std::function<QString()> tooltipGetter;
  std::function<i18n::TextAlign()> tooltipAlign;
  Tooltip* tooltip;  // a child of this pill
  RectObject bg;
  CircleObject knob;
  TextObject label;

  bool built = false;  // the constructor has run
  bool sized = false;  // false until the first real resize
  PillLook shown;
  PillLook animFrom;
  PillLook animTo;
  QVariantAnimation* anim;
};

TogglePill* NewTogglePill(bool checked, std::function<void(bool)> onChanged);

}  // namespace korvane::custom
