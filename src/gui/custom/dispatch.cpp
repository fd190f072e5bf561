#include "gui/custom/dispatch.hpp"

#include <exception>
#include <thread>
#include <utility>

#include <QMetaObject>
#include <QObject>

#include "base/log.hpp"

namespace korvane::custom {

void postToUI(QObject* receiver, std::function<void()> fn) {
  QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
}

void runInBackground(std::function<void()> fn) {
  std::thread([fn = std::move(fn)] {
    try {
      fn();
    } catch (const std::exception& e) {
      base::Log("[WARN] tap handler failed: %s", e.what());
    } catch (...) {
      base::Log("[WARN] tap handler failed");
    }
  }).detach();
}

}  // namespace korvane::custom
