/*
 * Draws and animates an on/off switch from two parts: the logical state in checked and the look on
 * screen in shown. lookFor gives the resting look of a state, pillFrame blends two looks, and
 * display turns a look into the geometry and colours of the three drawing objects that paintEvent
 * draws. A change of state goes through animate, whose timer calls display for each frame; setters
 * call display directly.
 */
#include "gui/custom/toggle_pill.hpp"

#include <algorithm>

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include "gui/custom/accessibility.hpp"
#include "gui/custom/colors.hpp"

namespace korvane::custom {
namespace {

constexpr qreal kKnobInset = 3;
constexpr qreal kTextHeightShare = 0.38;
constexpr QSize kUnsetSize{64, 32};

}  // namespace

// With a duration of 180 ms, 45 ms gives linear 0.25 and eased 2 * 0.25 * 0.25 = 0.125, so a knob
// going from 0 to 1 stands at 0.125 and the old text still shows. At 90 ms both are 0.5 and the
// text switches. A negative elapsed time counts as 0.
PillLook pillFrame(const PillLook& from, const PillLook& to, std::chrono::milliseconds elapsed,
                   std::chrono::milliseconds duration) {
  if (duration.count() <= 0 || elapsed >= duration) return to;
  const double linear =
      std::max(0.0, static_cast<double>(elapsed.count()) / static_cast<double>(duration.count()));
  const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(linear);
  PillLook look;
  look.knobPos = from.knobPos + (to.knobPos - from.knobPos) * eased;
  look.background = lerpColor(from.background, to.background, eased);
  look.textColor = lerpColor(from.textColor, to.textColor, eased);
  look.onText = linear >= 0.5 ? to.onText : from.onText;
  return look;
}

TogglePill::TogglePill(bool on, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), checked(on), OnChanged(std::move(onChanged)), tooltip(new Tooltip(this)) {
  setObjectName(QStringLiteral("togglePill"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  tooltip->SetDisabledCheck([this] { return Disabled; });
  tooltip->SetAlignment([this] { return tooltipAlign ? tooltipAlign() : i18n::textAlignForLanguage(); });
  tooltip->SetTextGetter([this] { return tooltipGetter ? tooltipGetter() : QString(); });
  anim = new QVariantAnimation(this);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  // The animation serves only as a clock: its 0 to 1 value is ignored and the frame is computed
  // from currentTime.
  connect(anim, &QVariantAnimation::valueChanged, this, [this] {
    display(pillFrame(animFrom, animTo, std::chrono::milliseconds(anim->currentTime()), Duration));
  });
  // Rebuilds the end look instead of using animTo, so colours set while the animation ran appear
  // now.
  connect(anim, &QVariantAnimation::finished, this, [this] { display(lookFor(checked)); });
  display(lookFor(checked));
  built = true;
}

PillLook TogglePill::lookFor(bool on) const {
  return PillLook{on ? 1.0 : 0.0, on ? OnBG : OffBG, on ? OnColor : OffColor, on};
}

// Before the first resize event the widget's size means nothing yet, so the wanted size stands in,
// or 64 x 32 if that is empty.
QSizeF TogglePill::layoutSize() const {
  if (sized) return QSizeF(size());
  return QSizeF(PillSize.isValid() && !PillSize.isEmpty() ? PillSize : kUnsetSize);
}

// For a 90 x 40 pill the knob's diameter is 40 - 2 * 3 = 34 and its left edge runs from 3 (off) to
// 90 - 34 - 3 = 53 (on), so 28 at half way. The automatic radius is 20 and the automatic text size
// 15.2. The on text gets x 0 to 53, the off text 37 to 90. The look passed in may be shown itself.
void TogglePill::display(const PillLook& look) {
  // Compared before label.text is overwritten below; built keeps the constructor's first display
  // from announcing a name.
  const bool textChanged = label.text != (look.onText ? OnText : OffText);
  shown = look;
  const QSizeF s = layoutSize();
  bg.geom = QRectF(QPointF(0, 0), s);
  bg.fill = look.background;
  bg.radius = CornerRadius > 0 ? CornerRadius : s.height() / 2;

  const qreal diameter = std::max<qreal>(0, s.height() - 2 * kKnobInset);
  const qreal offX = kKnobInset;
  const qreal onX = s.width() - diameter - kKnobInset;
  knob.geom = QRectF(offX + (onX - offX) * look.knobPos, (s.height() - diameter) / 2, diameter, diameter);
  knob.fill = Knob;

  const qreal size = look.onText ? OnTextSize : OffTextSize;
  label.text = look.onText ? OnText : OffText;
  label.size = size > 0 ? size : s.height() * kTextHeightShare;
  label.style = look.onText ? TextStyleOn : TextStyleOff;
  label.color = look.textColor;
  label.alignment = i18n::TextAlign::Center;
  // The pill's on and off texts are the stored mixed-script forms.
  label.leftToRight = true;
  // Centred in the part of the pill that the knob leaves free in the state
  // the text belongs to, so the knob never covers the text.
  const qreal knobSpace = diameter + kKnobInset;
  label.geom = look.onText ? QRectF(0, 0, s.width() - knobSpace, s.height())
                           : QRectF(knobSpace, 0, s.width() - knobSpace, s.height());
  update();
  if (built && textChanged) announceNameChange(this);
}

void TogglePill::animate() {
  anim->stop();
  animTo = lookFor(checked);
  if (Duration.count() <= 0) {
    display(animTo);
    return;
  }
  // A change during a running animation starts from what is on screen now.
  animFrom = shown;
  anim->setDuration(static_cast<int>(Duration.count()));
  anim->start();
}

bool TogglePill::Animating() const { return anim->state() == QAbstractAnimation::Running; }

// Works on a disabled pill too; only Tapped checks that flag. The new state is stored before the
// tooltip, the accessibility notice and the handler run, so all of them read the new value.
void TogglePill::SetChecked(bool on) {
  if (on == checked) return;
  checked = on;
  animate();
  RefreshTooltip();
  announceStateChange(this, StateChange::Checked);
  // The handler or a slot may delete the pill; nothing of it is used after.
  auto handler = OnChanged;
  QPointer<TogglePill> self(this);
  if (handler) handler(on);
  if (self) emit toggled(on);
}

// Also ends a running animation when the state is unchanged, leaving the resting look.
void TogglePill::SetCheckedSilent(bool on) {
  const bool changed = on != checked;
  checked = on;
  anim->stop();
  display(lookFor(checked));
  if (changed) announceStateChange(this, StateChange::Checked);
}

void TogglePill::SetDisabled(bool disabled) {
  const bool changed = disabled != Disabled;
  Disabled = disabled;
  if (disabled) HideTooltip();
  update();
  if (changed) announceStateChange(this, StateChange::Disabled);
}

void TogglePill::Tapped() {
  if (Disabled) return;
  SetChecked(!checked);
}

void TogglePill::SetTexts(const QString& on, const QString& off) {
  OnText = on;
  OffText = off;
  display(Animating() ? shown : lookFor(checked));
}

void TogglePill::SetBackgrounds(const QColor& on, const QColor& off) {
  OnBG = on;
  OffBG = off;
  // A running animation keeps the colours it started with; its finished handler picks up the new
  // ones.
  if (!Animating()) display(lookFor(checked));
}

void TogglePill::SetTextColors(const QColor& on, const QColor& off) {
  OnColor = on;
  OffColor = off;
  if (!Animating()) display(lookFor(checked));
}

// Once the pill has been resized, layoutSize follows the real size, so the new size shows only
// when a layout or caller resizes the widget. updateGeometry tells the layout that the hint
// changed.
void TogglePill::SetPillSize(QSize size) {
  PillSize = size;
  updateGeometry();
  display(shown);
}

void TogglePill::SetCornerRadius(qreal radius) {
  CornerRadius = radius;
  // The radius, text sizes and styles are not part of a PillLook, so redisplaying the current look
  // applies them, even in the middle of an animation.
  display(shown);
}

void TogglePill::SetTextSizes(qreal on, qreal off) {
  OnTextSize = on;
  OffTextSize = off;
  display(shown);
}

void TogglePill::SetTextStyles(TextStyle on, TextStyle off) {
  TextStyleOn = on;
  TextStyleOff = off;
  display(shown);
}

void TogglePill::SetDuration(std::chrono::milliseconds duration) { Duration = duration; }

void TogglePill::SetTooltip(std::function<QString()> getter, std::function<i18n::TextAlign()> align) {
  tooltipGetter = std::move(getter);
  tooltipAlign = std::move(align);
  RefreshTooltip();
}

void TogglePill::SetTooltipHost(QWidget* host) { tooltip->SetHost(host); }

void TogglePill::ShowTooltip() { tooltip->Show(); }

void TogglePill::HideTooltip() { tooltip->Hide(); }

void TogglePill::RefreshTooltip() { tooltip->Refresh(); }

void TogglePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  draw(p, bg);
  draw(p, label);
  // Drawn last, so the sliding knob passes over the text.
  draw(p, knob);
}

void TogglePill::resizeEvent(QResizeEvent*) {
  sized = true;
  display(shown);
}

void TogglePill::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Accepting the press brings the matching release to this widget; QWidget's default would
    // ignore it and let the parent have it.
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void TogglePill::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    event->accept();
    Tapped();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void TogglePill::enterEvent(QEnterEvent* event) {
  tooltip->Hover();
  QWidget::enterEvent(event);
}

void TogglePill::leaveEvent(QEvent* event) {
  tooltip->Leave();
  QWidget::leaveEvent(event);
}

TogglePill* NewTogglePill(bool checked, std::function<void(bool)> onChanged) {
  return new TogglePill(checked, std::move(onChanged));
}

}  // namespace korvane::custom
