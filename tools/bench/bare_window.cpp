// The reference for the start and memory rows: a bare Qt Widgets window of the
// product window's size that paints once and then sits idle. On its first
// paint it prints "first paint <ns>" (CLOCK_MONOTONIC) so the bench can check
// how far the frame it sees on the X server lags the program's own paint.
// With --quit-after-paint it quits right after that paint.
#include <time.h>

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "window_size.hpp"

namespace {

long long monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

class BareWindow : public QWidget {
 public:
  explicit BareWindow(bool quitAfterPaint) : quitAfterPaint_(quitAfterPaint) {
    setFixedSize(korvane::bench::kWindowWidth, korvane::bench::kWindowHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(0x20, 0x22, 0x28));
    if (painted_) return;
    painted_ = true;
    std::printf("first paint %lld\n", monotonicNs());
    std::fflush(stdout);
    if (quitAfterPaint_) QTimer::singleShot(0, qApp, &QApplication::quit);
  }

 private:
  bool quitAfterPaint_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  bool quitAfterPaint = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quit-after-paint") == 0) quitAfterPaint = true;
  }
  QApplication app(argc, argv);
  BareWindow window(quitAfterPaint);
  window.show();
  return app.exec();
}
