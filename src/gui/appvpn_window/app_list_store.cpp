/*
 * Runs loads and saves of the program list one at a time through a queue that a single drain
 * empties. Load and Save only enqueue; the call that finds no drain active starts one, and run
 * then does the store access, the apply call and the callback without holding the mutex.
 */
#include "gui/appvpn_window/app_list_store.hpp"

#include "base/tasks.hpp"
#include "gui/app/preferences.hpp"
#include "gui/applist/applist.hpp"

namespace korvane::appvpnwindow {

std::shared_ptr<AppListStore> AppListStore::New(std::shared_ptr<app::Preferences> prefs, ApplyAppsFunc apply,
                                                std::shared_ptr<base::TaskGroup> tasks) {
  // enqueue calls shared_from_this, so the store has to be owned by a shared_ptr.
  return std::make_shared<AppListStore>(std::move(prefs), std::move(apply), std::move(tasks));
}

AppListStore::AppListStore(std::shared_ptr<app::Preferences> prefs, ApplyAppsFunc apply,
                           std::shared_ptr<base::TaskGroup> tasks)
    : prefs_(std::move(prefs)), apply_(std::move(apply)), tasks_(std::move(tasks)) {}

void AppListStore::Load(std::function<void(const std::string&)> onLoaded) {
  enqueue({.save = false, .text = {}, .onLoaded = std::move(onLoaded)});
}

void AppListStore::Save(std::string text) {
  enqueue({.save = true, .text = std::move(text), .onLoaded = {}});
}

void AppListStore::enqueue(job j) {
  {
    std::lock_guard lock(mu_);
    // Only a save at the very end of the queue is overwritten. Save, Load, Save stays three jobs,
    // so the load still sees the first text. A job already running has left the queue and is not
    // touched.
    if (j.save && !queue_.empty() && queue_.back().save) {
      queue_.back().text = std::move(j.text);
    } else {
      queue_.push_back(std::move(j));
    }
    // The active drain will reach the new job; a second one could run jobs side by side and break
    // their order.
    if (draining_) return;
    draining_ = true;
  }
  // The drain finishes the queue even while the group closes, so the last
  // edit before quitting is kept; once the group refuses new tasks the jobs
  // run here.
  if (!tasks_->Go([self = shared_from_this()](const base::Context&) { self->drain(); })) drain();
}

void AppListStore::drain() {
  for (;;) {
    job j;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) {
        // Cleared under the same lock as the empty check, so a job added at this moment is either
        // seen by this drain or starts a new one.
        draining_ = false;
        return;
      }
      j = std::move(queue_.front());
      queue_.pop_front();
    }
    run(j);
  }
}

void AppListStore::run(const job& j) {
  const std::string text = j.save ? j.text : prefs_->AppVPNApps();
  if (j.save) prefs_->SetAppVPNApps(text);
  if (apply_) apply_(applist::parseAppList(text));
  if (j.onLoaded) j.onLoaded(text);
}

}  // namespace korvane::appvpnwindow
