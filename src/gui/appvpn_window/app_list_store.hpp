// The App VPN list's one way to the preference store and the engine: every
// read and write runs on a background task, one after the other in the order
// asked, so the window never waits on the store's lock or the disk, and the
// engine never gets an older list after a newer one.
//
// The composition makes one store per process with the controller's task
// group and Manager::SetTunIncludeApps as apply, calls Load() once when the
// dashboard is built (so the engine has the list before the window ever
// opens), and hands the store to the AppVPNWindow it creates on the first
// press of the App VPN button. Close the group before the manager goes.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::app {
class Preferences;
}
namespace korvane::base {
class TaskGroup;
}

namespace korvane::appvpnwindow {

// Hands the parsed list to the engine (engine::Manager::SetTunIncludeApps).
// Called on a task of the store's group; must not wait on the UI thread.
using ApplyAppsFunc = std::function<void(const std::vector<std::string>&)>;

class AppListStore : public std::enable_shared_from_this<AppListStore> {
 public:
  static std::shared_ptr<AppListStore> New(std::shared_ptr<app::Preferences> prefs, ApplyAppsFunc apply,
                                           std::shared_ptr<base::TaskGroup> tasks);

  // Reads "appvpn.apps", hands parseAppList of it to apply, then gives the
  // text to onLoaded (if any) on that task: post from there to reach
  // widgets. Any thread.
  void Load(std::function<void(const std::string&)> onLoaded = {});

  // Stores text as "appvpn.apps" and hands its list to apply, after every
  // job asked before. A save still waiting is replaced by a newer one.
  // Any thread.
  void Save(std::string text);

  AppListStore(std::shared_ptr<app::Preferences> prefs, ApplyAppsFunc apply,
               std::shared_ptr<base::TaskGroup> tasks);

 private:
  struct job {
    bool save = false;
    std::string text;
    std::function<void(const std::string&)> onLoaded;
  };
  void enqueue(job j);
  void drain();
  void run(const job& j);

  std::shared_ptr<app::Preferences> prefs_;
  ApplyAppsFunc apply_;
  std::shared_ptr<base::TaskGroup> tasks_;
  std::mutex mu_;  // queue_, draining_; never held while a job runs
  std::deque<job> queue_;
  bool draining_ = false;
};

}  // namespace korvane::appvpnwindow
