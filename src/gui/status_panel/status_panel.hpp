// The "Server Status" panel of the dashboard's side panel: one card per
// monitored service (name, last response time, coloured badge) under a title
// and a line that tells when the list was last updated; and the loop that
// refreshes it at once and then every minute.
//
// The composition puts an UptimePanel into the dashboard's side panel and
// keeps one UptimeLoop (the controller's task group, DefaultFetch of the
// build settings) for the life of the dashboard: Start(panel) when the
// dashboard is built and again with the new panel after a language rebuild
// (or RetranslateUi on the same panel, which keeps the loop), and Stop()
// from Cleanup before the group is closed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "base/context.hpp"
#include "base/error.hpp"
#include "buildinfo/settings.hpp"
#include "gui/uptime/metrics.hpp"

class QScrollArea;
class QVBoxLayout;

namespace korvane::base {
class TaskGroup;
}
namespace korvane::custom {
class FontLabel;
}

namespace korvane::statuspanel {

inline constexpr std::chrono::seconds kRefreshPeriod{60};
inline constexpr int kCardWidth = 280;

// UI thread only.
class UptimePanel : public QWidget {
 public:
  enum class State { Empty, Listing, NoServices, Error };

  // Built in the current language, in the empty state (no rows, no state
  // text).
  explicit UptimePanel(QWidget* parent = nullptr);

  // Shows entries in their order (the parser sorts them) as of t: "Updated
  // 0 seconds ago" right after a refresh, or "No services found" for none.
  void SetEntries(std::vector<uptime::UptimeEntry> entries, std::chrono::system_clock::time_point t);
  // "Connection unavailable" in the list and the state line; the error
  // itself is neither shown nor logged.
  void SetError(const base::Error& error);
  // Re-labels the panel in the current language and rebuilds its rows in
  // the new direction, in place.
  void RetranslateUi();

  State CurrentState() const { return state_; }
  std::optional<std::chrono::system_clock::time_point> LastUpdated() const { return lastUpdated_; }
  custom::FontLabel* Title() const { return title_; }
  custom::FontLabel* StateLine() const { return stateLine_; }
  QWidget* List() const { return list_; }
  QScrollArea* Scroll() const { return scroll_; }

 private:
  void render();
  void clearList();

  custom::FontLabel* title_ = nullptr;
  custom::FontLabel* stateLine_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  State state_ = State::Empty;
  std::vector<uptime::UptimeEntry> entries_;
  std::optional<std::chrono::system_clock::time_point> lastUpdated_;
};

// One card: the name and the response text on the reading side, the badge
// on the other. Exposed for the gallery and tests.
QWidget* buildUptimeRow(const uptime::UptimeEntry& entry, QWidget* parent = nullptr);

// Reads the monitors; given the loop's context, which ends when the loop is
// stopped. Called on a task.
using FetchFunc = std::function<base::Result<std::vector<uptime::UptimeEntry>>(const base::Context&)>;

// uptime::fetchUptimeEntries for these settings (and an extra CA file,
// empty for the system roots).
FetchFunc DefaultFetch(buildinfo::Settings settings, std::string caFile = {});

// The status loop. Its refreshes run on one task of the given group and post
// their results to the panel; a result that arrives after Stop, or after
// Start moved the loop to another panel, is dropped. The loop never outlives
// the group: close the group (Cleanup) before fetch's targets go away.
class UptimeLoop {
 public:
  UptimeLoop(std::shared_ptr<base::TaskGroup> tasks, FetchFunc fetch,
             std::chrono::milliseconds period = kRefreshPeriod);
  ~UptimeLoop();  // Stop
  UptimeLoop(const UptimeLoop&) = delete;
  UptimeLoop& operator=(const UptimeLoop&) = delete;

  // Refreshes panel at once and then every period. A loop already running
  // for the same panel goes on untouched; one for another panel (the
  // language rebuild's new panel) is cancelled first. Null only stops.
  // UI thread.
  void Start(UptimePanel* panel);
  // Cancels the running loop without waiting for its task (which ends as
  // soon as its request sees the cancellation). Any thread.
  void Stop();
  // Any thread.
  bool Running() const;

  struct run;  // internal

 private:
  std::shared_ptr<base::TaskGroup> tasks_;
  FetchFunc fetch_;
  std::chrono::milliseconds period_;
  mutable std::mutex mu_;  // current_
  std::shared_ptr<run> current_;
  QPointer<UptimePanel> panel_;  // the running loop's panel; UI thread
};

}  // namespace korvane::statuspanel
