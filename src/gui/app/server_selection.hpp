// The dashboard's server list and selection: drop-down labels, selection by
// stable id, the merge of a refreshed subscription and the lock of the
// selection while a connection runs. Qt-free: the page renders View() into
// its drop-down (with its signals blocked) after each change. The free
// functions are pure: any thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/config_items.hpp"
#include "gui/app/conn_state.hpp"

namespace korvane::app {

struct ServerOptions {
  std::vector<std::string> labels;                // one per server, in list order
  std::map<std::string, std::string> optionByID;  // id -> label (the last server of an id)
  std::map<std::string, std::string> idByOption;  // label -> id
};

// The drop-down labels: the name, made unique with the short id, the whole
// id, then the whole id and the position.
ServerOptions serverConfigOptions(const std::vector<api::ConfigItem>& configs);

// The id to select when only a remembered id and name are known: the id when
// listed; else the label's id in idByOption (when given); else the id of the
// first server whose trimmed name equals the trimmed label; else empty.
std::string configIDForSelection(const std::vector<api::ConfigItem>& configs, std::string_view id,
                                 std::string_view label,
                                 const std::map<std::string, std::string>* idByOption = nullptr);

// What the drop-down shows: its options, the selected one (empty: the
// placeholder) and whether the user may change it.
struct SelectorView {
  std::vector<std::string> options;
  std::string selected;
  bool enabled = true;
  bool operator==(const SelectorView&) const = default;
};

// One consistent reading of the selection, for the tray and the session save.
struct SelectionSnapshot {
  ConnState state = ConnState::Idle;
  std::string selectedID;
  std::optional<api::ConfigItem> selected;  // the selected server with a link
  std::vector<api::ConfigItem> configs;
  std::map<std::string, std::string> optionByID;
};

// Changes run on the UI thread; the readers (Selected, CurrentID, Snapshot,
// View, State) on any thread. The connection flow moves the state with
// SetState under the same lock, so a selection never changes while a
// connection runs.
class ServerSelection {
 public:
  // Replaces the list and the selection; returns the labels.
  std::vector<std::string> Apply(std::vector<api::ConfigItem> configs, std::string_view selectedID);

  // Selects a listed server with a link; fails while not idle or when no such
  // server exists.
  bool SelectByID(std::string_view id);
  // Selects the server of a drop-down label; fails for an unknown label and
  // as SelectByID does. After a failure, View() puts the drop-down back.
  bool SelectOption(std::string_view label);

  // Takes a refreshed subscription. While connected the connected server
  // stays listed (even when the list dropped it) and selected; otherwise the
  // last connected server (once after start-up or log-out, when listed), the
  // current one, or the first.
  void Merge(std::vector<api::ConfigItem> fresh, std::string_view lastConnectedID);

  // Once idle again, removes the connected server that the subscription no
  // longer lists; selects the first server when it was selected. True when
  // something was removed.
  bool DiscardStaleConnected();

  // Puts a cached session's servers in place: while the last-connected flag
  // is set the last connected server, the cached id, the cached name or the
  // first server; otherwise the current selection or the first server.
  // Returns the chosen id.
  std::string RestoreFromCache(std::vector<api::ConfigItem> entries, std::string_view lastConnectedID,
                               std::string_view cachedID, std::string_view cachedName);

  // Forgets list, selection and stale entry (log-out).
  void Clear();

  // The next list selects the last connected server (set at start and on
  // log-out; cleared when used).
  void SetRestoreLastConnected();
  bool RestoreLastConnectedPending() const;

  void SetState(ConnState state);
  ConnState State() const { return static_cast<ConnState>(state_.load()); }

  std::optional<api::ConfigItem> Selected() const;
  std::string CurrentID() const;
  std::string StaleConnectedID() const;
  SelectionSnapshot Snapshot() const;
  SelectorView View() const;

 private:
  void storeLocked(std::vector<api::ConfigItem> configs, std::string selectedID);
  std::optional<api::ConfigItem> selectedLocked() const;

  mutable std::mutex mu_;
  std::vector<api::ConfigItem> configs_;
  std::string selectedID_;
  ServerOptions options_;
  std::string staleConnectedID_;
  bool restoreLastConnected_ = true;
  std::atomic<int> state_{0};
};

}  // namespace korvane::app
