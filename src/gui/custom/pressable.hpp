// The hover, press and disable behaviour shared by Button, CardButton and
// CustomIconButton. Qt's enabled flag is the disable state; the subclasses
// draw and decide what a tap does.
#pragma once

#include <chrono>
#include <functional>

#include <QColor>
#include <QWidget>

namespace korvane::custom {

class pressable : public QWidget {
  Q_OBJECT

 public:
  // Runs once per tap; where and when depends on the widget (see each one).
  std::function<void()> OnTapped;

  // UI thread, all of them.
  void Enable();
  void Disable();
  bool Disabled() const { return !isEnabled(); }
  void SetColors(const QColor& bg, const QColor& hover, const QColor& text);

  void MouseIn();
  void MouseOut();
  void MouseDown();
  void MouseUp();
  virtual void Tapped() = 0;
  // Recomputes the drawing objects from the state and repaints.
  virtual void Refresh() = 0;

  bool Hovered() const { return hovered; }
  bool Pressed() const { return pressed; }
  QSize sizeHint() const override { return minimumSizeHint(); }

 signals:
  // A tap was delivered: on the UI thread, when OnTapped is handed on.
  void tapped();

 protected:
  pressable(QWidget* parent, const char* name);

  // The background for the current state: dimmed by dimFactor when disabled,
  // the hover colour while hovered, else the background colour.
  QColor currentBackground(double dimFactor) const;
  // The pressed overlay of the given alpha while pressed and enabled.
  QColor currentOverlay(int pressedAlpha) const;
  // Sets pressed, then after delay clears it, emits tapped and runs OnTapped
  // on a new background task. Ignored when disabled.
  void tapAfter(std::chrono::milliseconds delay);

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

  QColor bgColor;
  QColor hoverColor;
  QColor textColor;
  bool hovered = false;
  bool pressed = false;
};

}  // namespace korvane::custom
