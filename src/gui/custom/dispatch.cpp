#include "gui/custom/dispatch.hpp"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "base/log.hpp"
#include "base/tasks.hpp"
#include "gui/uithread/uithread.hpp"

namespace korvane::custom {
namespace {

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

void runGuarded(const std::function<void()>& fn, std::source_location where) {
  uithread::RunGuarded(fn, where);
}

void postToUI(std::function<void()> fn, std::source_location where) { uithread::Post(std::move(fn), where); }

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
