/*
 * Paints one translucent black rectangle over the widget's whole area; SetAlpha stores the clamped
 * opacity and schedules the repaint that shows it.
 */
#include "gui/custom/fade_layer.hpp"

#include <algorithm>

#include <QPainter>

namespace korvane::custom {

FadeLayer::FadeLayer(QWidget* parent, int maxAlpha, bool clicksPass)
    : QWidget(parent), maxAlpha_(std::clamp(maxAlpha, 0, 255)) {
  setObjectName(QStringLiteral("fadeLayer"));
  setAttribute(Qt::WA_NoSystemBackground);
  if (clicksPass) setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FadeLayer::SetAlpha(int alpha) {
  // With a cap of 120, a request for 200 gives 120 and one for -5 gives 0.
  alpha_ = std::clamp(alpha, 0, maxAlpha_);
  update();
}

void FadeLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, alpha_));
}

}  // namespace korvane::custom
