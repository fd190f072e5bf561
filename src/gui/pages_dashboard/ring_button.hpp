// The large power button: two filled circles and the power icon, lit green
// while connected, with a sweeping arc while a connect or disconnect runs
// and a short dip to 92 % on every accepted tap.
//
// UI thread only. A tap while locked does nothing; an accepted tap locks
// the button, starts the pulse and emits pressed. The page unlocks it.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QVariantAnimation;

namespace korvane::pages {

inline constexpr int kRingMinSide = 200;    // at scale 1
inline constexpr int kRingMaxCircle = 210;  // the circles never exceed this at scale 1
inline constexpr int kPulseMs = 220;
inline constexpr double kPulseDepth = 0.08;  // down to 92 %
inline constexpr int kBusyTurnMs = 1200;     // one turn of the busy arc

// Where the button draws for a widget of size at scale: the outer circle
// (diameter the smallest of 210 x scale, the width and the height, centred),
// the inner one (0.82 of it, inset 0.09 on every side) and the icon (0.18 of
// it, centred).
struct RingGeometry {
  QRectF outer;
  QRectF inner;
  QRectF icon;
};
RingGeometry ringGeometry(QSizeF size, double scale);

class RingButton : public QWidget {
  Q_OBJECT

 public:
  enum class Look { Idle, Busy, Connected };

  explicit RingButton(QWidget* parent = nullptr);

  // Idle: grey ring, inactive icon. Busy: grey ring with an arc of
  // busyColour turning. Connected: green ring, active icon.
  void SetLook(Look look, const QColor& busyColour = {});
  Look CurrentLook() const { return look_; }
  bool Active() const { return look_ == Look::Connected; }
  bool BusyAnimating() const;

  void SetLocked(bool locked);
  bool Locked() const { return locked_; }

  // What a click on the circle, Space or Enter does: ignored while locked.
  void Press();

  // The size factor at rest; 0 or less is 1. The minimum size is 200 x
  // scale.
  void SetScale(double scale);
  // The factor drawn now: below the rest scale during a pulse.
  double Scale() const { return scale_; }
  // The 220 ms dip to 92 % and back (ease-in-out); a running pulse starts
  // over.
  void StartPulse();
  bool Pulsing() const;

  RingGeometry Geometry() const { return ringGeometry(QSizeF(size()), scale_); }
  QColor OuterColour() const;
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override { return minimumSizeHint(); }

 signals:
  // An accepted tap (not while locked).
  void pressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showScale(double scale);

  Look look_ = Look::Idle;
  QColor busyColour_;
  bool locked_ = false;
  double scale_ = 1;
  double restScale_ = 1;  // the scale a pulse returns to
  double busyAngle_ = 0;
  QPointer<QVariantAnimation> pulse_;
  QVariantAnimation* busy_ = nullptr;
  QIcon activeIcon_;
  QIcon inactiveIcon_;
};

}  // namespace korvane::pages
