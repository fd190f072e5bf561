// Runs the main thread's event loop in a test until a condition holds.
// Header-only: only tests that link Qt include it.
#pragma once

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace korvane::testsupport {

// Processes events until done() or the bound passes; returns done().
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  QDeadlineTimer deadline(bound);
  QTimer tick;  // wakes the loop to look at done() again
  tick.start(5);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

inline void pumpFor(std::chrono::milliseconds span) {
  pumpUntil([] { return false; }, span);
}

}  // namespace korvane::testsupport
