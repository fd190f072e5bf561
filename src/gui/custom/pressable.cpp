/*
 * Turns Qt's hover, mouse and enabled events into the hovered and pressed flags that a subclass
 * reads when it redraws in Refresh. The event overrides go through MouseIn, MouseOut, MouseDown
 * and MouseUp, which can also be called directly, and a left release inside the widget ends in
 * Tapped. A subclass can build its Tapped on tapAfter, which keeps the pressed look for a while
 * before it delivers the tap.
 */
#include "gui/custom/pressable.hpp"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QTimer>

#include "gui/custom/colors.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/custom/theme.hpp"

namespace korvane::custom {

pressable::pressable(QWidget* parent, const char* name)
    : QWidget(parent),
      bgColor(ThemeColor("button")),
      hoverColor(ThemeColor("hover")),
      textColor(ThemeColor("foreground")) {
  setAttribute(Qt::WA_Hover);
  setObjectName(QString::fromLatin1(name));
}

void pressable::Enable() {
  setEnabled(true);
  // setEnabled raises EnabledChange only when the effective state changes; this call redraws in
  // the other case too.
  Refresh();
}

void pressable::Disable() {
  setEnabled(false);
  Refresh();
}

void pressable::SetColors(const QColor& bg, const QColor& hover, const QColor& text) {
  bgColor = bg;
  hoverColor = hover;
  textColor = text;
  Refresh();
}

void pressable::MouseIn() {
  if (Disabled()) return;
  hovered = true;
  Refresh();
}

// Has no Disabled check, unlike MouseIn: a widget disabled while hovered must still be able to
// drop the flag.
void pressable::MouseOut() {
  hovered = false;
  Refresh();
}

void pressable::MouseDown() {
  if (Disabled()) return;
  pressed = true;
  Refresh();
}

void pressable::MouseUp() {
  pressed = false;
  Refresh();
}

QColor pressable::currentBackground(double dimFactor) const {
  if (Disabled()) return dim(bgColor, dimFactor);
  return hovered ? hoverColor : bgColor;
}

QColor pressable::currentOverlay(int pressedAlpha) const {
  return pressed && !Disabled() ? QColor(0, 0, 0, pressedAlpha) : QColor(0, 0, 0, 0);
}

void pressable::tapAfter(std::chrono::milliseconds delay) {
  if (Disabled()) return;
  pressed = true;
  Refresh();
  // Bound to this widget: a widget destroyed within the delay delivers nothing.
  QTimer::singleShot(delay, this, [this] {
    pressed = false;
    Refresh();
    // A slot may delete the widget; the handler is taken before.
    auto handler = OnTapped;
    emit tapped();
    if (handler) runInBackground(std::move(handler));
  });
}

void pressable::enterEvent(QEnterEvent* event) {
  MouseIn();
  QWidget::enterEvent(event);
}

void pressable::leaveEvent(QEvent* event) {
  MouseOut();
  QWidget::leaveEvent(event);
}

void pressable::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  MouseDown();
  event->accept();
}

void pressable::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Must precede Tapped, which may set pressed again through tapAfter; clearing it afterwards
  // would end the pressed look at once.
  MouseUp();
  event->accept();
  if (rect().contains(event->position().toPoint())) Tapped();
}

void pressable::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) Refresh();
  QWidget::changeEvent(event);
}

}  // namespace korvane::custom
