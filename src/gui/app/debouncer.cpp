/*
 * Runs the last function given to Do, on the application's thread, once its delay has passed
 * without another Do. Do and Cancel change the pending function under the state's mutex and post
 * the timer's start or stop to the timer's own thread. The timeout handler holds the state weakly,
 * so it does not keep it alive.
 */
#include "gui/app/debouncer.hpp"

#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "base/log.hpp"
#include "gui/app/ui.hpp"

namespace korvane::app {

struct Debouncer::State {
  std::mutex mu;
  std::function<void()> fn;  // the pending run; empty when none
  std::source_location where;
  QPointer<QTimer> timer;
};

namespace {

// Timers may only be started and stopped on their own thread. Posting under
// the state's lock keeps the posted steps in the order of the calls.
void onTimerThread(const QPointer<QTimer>& timer, std::function<void(QTimer*)> step) {
  if (timer.isNull()) return;
  QMetaObject::invokeMethod(
      timer.data(),
      [timer, step = std::move(step)] {
        if (!timer.isNull()) step(timer.data());
      },
      Qt::QueuedConnection);
}

}  // namespace

Debouncer::Debouncer() : state_(std::make_shared<State>()) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    base::Log("[WARN] debouncer without an application object: its runs are dropped");
    return;
  }
  auto* timer = new QTimer;
  timer->setSingleShot(true);
  std::weak_ptr<State> weak = state_;
  QObject::connect(timer, &QTimer::timeout, timer, [weak] {
    auto state = weak.lock();
    if (!state) return;
    std::function<void()> fn;
    std::source_location where;
    {
      std::lock_guard lock(state->mu);
      // Taken out under the lock but run after its release, so fn may itself call Do or Cancel
      // without deadlock. A timeout that was already due when Cancel cleared fn finds it empty.
      fn = std::exchange(state->fn, nullptr);
      where = state->where;
    }
    if (fn) runGuarded(fn, where);
  });
  // Qt lets an object be moved only from the thread it lives in, here the constructing one.
  if (timer->thread() != app->thread()) timer->moveToThread(app->thread());
  state_->timer = timer;
}

Debouncer::~Debouncer() {
  Cancel();
  QPointer<QTimer> timer;
  {
    std::lock_guard lock(state_->mu);
    timer = std::exchange(state_->timer, nullptr);
  }
  if (timer.isNull()) return;
  if (timer->thread() == QThread::currentThread()) {
    delete timer.data();
  } else {
    // A QObject of another thread must not be deleted directly; its own event loop does it.
    timer->deleteLater();
  }
}

void Debouncer::Do(std::chrono::milliseconds delay, std::function<void()> fn, std::source_location where) {
  std::lock_guard lock(state_->mu);
  state_->fn = std::move(fn);
  state_->where = where;
  int ms = static_cast<int>(delay.count());
  // Starting a running timer restarts it: calls at 0, 100 and 200 ms with a 300 ms delay give one
  // run at about 500 ms.
  onTimerThread(state_->timer, [ms](QTimer* t) { t->start(ms); });
}

void Debouncer::Cancel() {
  std::lock_guard lock(state_->mu);
  state_->fn = nullptr;
  onTimerThread(state_->timer, [](QTimer* t) { t->stop(); });
}

}  // namespace korvane::app
