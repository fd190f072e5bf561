#include "gui/custom/dispatch.hpp"

#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "base/log.hpp"
#include "base/tasks.hpp"

namespace korvane::custom {
namespace {

// The stack of the caller, one frame a line. The frames of the failure itself
// are unwound by the time it is caught; this shows which dispatch ran it.
std::string stackTrace() {
  void* frames[48];
  const int n = ::backtrace(frames, 48);
  char** names = ::backtrace_symbols(frames, n);
  if (!names) return {};
  std::string out;
  for (int i = 1; i < n; ++i) out.append(names[i]).push_back('\n');
  std::free(names);
  return out;
}

struct taskGroupSlot {
  std::mutex mu;
  std::shared_ptr<base::TaskGroup> group;  // the application's, when set
  std::shared_ptr<base::TaskGroup> own;    // the widgets' own, while in use
};

// Never destroyed: tasks and the application's teardown may still reach it
// while static objects are going away.
taskGroupSlot& slot() {
  static auto* s = new taskGroupSlot;
  return *s;
}

// The widgets' own group is closed, its tasks joined, when the application
// object goes away: everything the handlers may touch still exists then,
// which is not so for static destruction.
void closeOwnGroup() {
  std::shared_ptr<base::TaskGroup> own;
  {
    std::lock_guard lock(slot().mu);
    own = std::move(slot().own);
  }
  if (own) own->Close();
}

std::shared_ptr<base::TaskGroup> groupInUse() {
  std::lock_guard lock(slot().mu);
  if (slot().group) return slot().group;
  if (!slot().own) {
    slot().own = std::make_shared<base::TaskGroup>();
    if (QCoreApplication::instance()) qAddPostRoutine(closeOwnGroup);
  }
  return slot().own;
}

}  // namespace

void runGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    base::Log("[ui panic] %v\n%v", e.what(), stackTrace());
  } catch (...) {
    base::Log("[ui panic] %v\n%v", "unknown exception", stackTrace());
  }
}

void postToUI(std::function<void()> fn) {
  // The application object lives as long as the UI thread's event loop can
  // run anything, so it is the one receiver that needs no guard.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    base::Log("[WARN] no UI thread to run posted work on; dropped");
    return;
  }
  QMetaObject::invokeMethod(
      app, [fn = std::move(fn)] { runGuarded(fn); }, Qt::QueuedConnection);
}

void SetTaskGroup(std::shared_ptr<base::TaskGroup> group) {
  std::lock_guard lock(slot().mu);
  slot().group = std::move(group);
}

bool runInBackground(std::function<void()> fn) {
  const std::shared_ptr<base::TaskGroup> group = groupInUse();
  const bool started = group->Go([fn = std::move(fn)](const base::Context&) { fn(); });
  if (!started) base::Log("[WARN] tap handler dropped: its task group is closed");
  return started;
}

}  // namespace korvane::custom
