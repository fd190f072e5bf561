// The black layer that fades over a window's content during a page or panel
// change.
#pragma once

#include <QWidget>

namespace korvane::custom {

// UI thread.
class FadeLayer : public QWidget {
 public:
  // SetAlpha is capped at maxAlpha; with clicksPass the pointer reaches what
  // lies beneath the layer.
  explicit FadeLayer(QWidget* parent, int maxAlpha = 255, bool clicksPass = false);
  void SetAlpha(int alpha);
  int Alpha() const { return alpha_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int maxAlpha_;
  int alpha_ = 0;
};

}  // namespace korvane::custom
