#include "gui/pages_dashboard/ring_button.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "assets/assets.hpp"
#include "base/log.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/theme.hpp"

namespace korvane::pages {

namespace {

const QColor kIdleRing(60, 65, 70, 255);
const QColor kInnerFill(14, 16, 18, 255);
constexpr double kInnerRatio = 0.82;
constexpr double kInset = 0.09;
constexpr double kIconRatio = 0.18;
constexpr double kBusyArcDegrees = 90;

QIcon loadIcon(const char* path, const char* missing) {
  auto data = assets::GetAsset(path);
  if (!data) {
    base::Log(missing, data.error());
    return {};
  }
  return custom::IconFromData(*data);
}

}  // namespace

RingGeometry ringGeometry(QSizeF size, double scale) {
  const double d = std::min({kRingMaxCircle * scale, size.width(), size.height()});
  RingGeometry g;
  g.outer = QRectF((size.width() - d) / 2, (size.height() - d) / 2, d, d);
  g.inner = g.outer.adjusted(kInset * d, kInset * d, -kInset * d, -kInset * d);
  const double icon = kIconRatio * d;
  g.icon = QRectF(0, 0, icon, icon);
  g.icon.moveCenter(g.inner.center());
  return g;
}

namespace {

// Assistive tools see a push button with a press action, locked while an
// action runs, named by the page (the status it shows).
class ringAccessible final : public QAccessibleWidget {
 public:
  explicit ringAccessible(RingButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.disabled = s.disabled || ring()->Locked();
    return s;
  }
  QStringList actionNames() const override {
    QStringList names;
    if (!state().disabled) names << pressAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) return QAccessibleWidget::doAction(name);
    if (!state().disabled) ring()->Press();
  }

 private:
  RingButton* ring() const { return static_cast<RingButton*>(widget()); }
};

QAccessibleInterface* ringFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(RingButton::staticMetaObject.className()) || !object->isWidgetType()) {
    return nullptr;
  }
  return new ringAccessible(static_cast<RingButton*>(object));
}

}  // namespace

RingButton::RingButton(QWidget* parent) : QWidget(parent) {
  static const bool accessible = [] {
    QAccessible::installFactory(ringFactory);
    return true;
  }();
  (void)accessible;
  setObjectName("powerButton");
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  activeIcon_ = loadIcon("img/powerSVGActive.svg", "ring button active icon missing: %v");
  inactiveIcon_ = loadIcon("img/powerSVGInactive.svg", "ring button inactive icon missing: %v");

  busy_ = new QVariantAnimation(this);
  busy_->setStartValue(0.0);
  busy_->setEndValue(360.0);
  busy_->setDuration(kBusyTurnMs);
  busy_->setLoopCount(-1);
  connect(busy_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    busyAngle_ = v.toDouble();
    update();
  });
}

void RingButton::SetLook(Look look, const QColor& busyColour) {
  look_ = look;
  busyColour_ = busyColour;
  if (look == Look::Busy) {
    if (busy_->state() != QAbstractAnimation::Running) busy_->start();
  } else {
    busy_->stop();
    busyAngle_ = 0;
  }
  update();
}

bool RingButton::BusyAnimating() const { return busy_->state() == QAbstractAnimation::Running; }

void RingButton::SetLocked(bool locked) {
  locked_ = locked;
  setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void RingButton::SetScale(double scale) {
  restScale_ = scale > 0 ? scale : 1;
  showScale(restScale_);
  updateGeometry();
}

void RingButton::showScale(double scale) {
  scale_ = scale;
  update();
}

void RingButton::StartPulse() {
  if (pulse_) {
    pulse_->stop();
    delete pulse_.data();
  }
  auto* anim = new QVariantAnimation(this);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setDuration(kPulseMs);
  anim->setEasingCurve(QEasingCurve::InOutQuad);
  connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    showScale(restScale_ * (1 - kPulseDepth * std::sin(std::numbers::pi * v.toDouble())));
  });
  connect(anim, &QVariantAnimation::finished, this, [this] { showScale(restScale_); });
  pulse_ = anim;
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

bool RingButton::Pulsing() const { return pulse_ && pulse_->state() == QAbstractAnimation::Running; }

QColor RingButton::OuterColour() const {
  return look_ == Look::Connected ? custom::ThemeColor("success") : kIdleRing;
}

QSize RingButton::minimumSizeHint() const {
  const int side = static_cast<int>(std::lround(kRingMinSide * restScale_));
  return {side, side};
}

void RingButton::paintEvent(QPaintEvent*) {
  const RingGeometry g = Geometry();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(OuterColour());
  p.drawEllipse(g.outer);
  if (look_ == Look::Busy && busyColour_.isValid()) {
    // An arc of the ring, between the outer and the inner circle.
    QPainterPath arc;
    const double start = 90 - busyAngle_;  // clockwise from the top
    arc.arcMoveTo(g.outer, start);
    arc.arcTo(g.outer, start, -kBusyArcDegrees);
    arc.arcTo(g.inner, start - kBusyArcDegrees, kBusyArcDegrees);
    arc.closeSubpath();
    p.setBrush(busyColour_);
    p.drawPath(arc);
  }
  p.setBrush(kInnerFill);
  p.drawEllipse(g.inner);
  const QIcon& icon = look_ == Look::Connected && !activeIcon_.isNull() ? activeIcon_ : inactiveIcon_;
  if (!icon.isNull()) icon.paint(&p, g.icon.toAlignedRect());
}

void RingButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) return event->accept();
  QWidget::mousePressEvent(event);
}

void RingButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  event->accept();
  // Only a release on the drawn circle counts.
  const RingGeometry g = ringGeometry(QSizeF(size()), restScale_);
  const QPointF d = event->position() - g.outer.center();
  if (std::hypot(d.x(), d.y()) <= g.outer.width() / 2) Press();
}

void RingButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return Press();
  }
  QWidget::keyPressEvent(event);
}

void RingButton::Press() {
  if (locked_) return;
  SetLocked(true);
  StartPulse();
  emit pressed();
}

}  // namespace korvane::pages
