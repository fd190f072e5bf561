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
};

taskGroupSlot& slot() {
  static taskGroupSlot s;
  return s;
}

// Used until the application hands in its group; closed (its tasks joined)
// when the process exits.
std::shared_ptr<base::TaskGroup> ownGroup() {
  static const auto group = std::make_shared<base::TaskGroup>();
  return group;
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
  std::shared_ptr<base::TaskGroup> group;
  {
    std::lock_guard lock(slot().mu);
    group = slot().group;
  }
  if (!group) group = ownGroup();
  const bool started = group->Go([fn = std::move(fn)](const base::Context&) { fn(); });
  if (!started) base::Log("[WARN] tap handler dropped: its task group is closed");
  return started;
}

}  // namespace korvane::custom
