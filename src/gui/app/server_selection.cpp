/*
 * Builds the drop-down labels and keeps the server list, the selected id and the connection state
 * consistent behind one mutex. A new list enters through storeLocked, which rebuilds the label
 * maps along with it, so labels and list always describe the same servers. Public methods that
 * touch the list take mu_ themselves, while the Locked helpers expect it held; the mutex is not
 * recursive, so a locked method must not call another one that locks. State 0 is idle, and
 * selection by id, label or BeginConnect depends on it. BeginConnect checks the selection and
 * leaves idle under one lock, which keeps the two in step.
 */
#include "gui/app/server_selection.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::app {
namespace {

// The result points into configs and dies with any change to that vector. An empty id matches
// nothing, even when a listed server has an empty id.
const api::ConfigItem* findID(const std::vector<api::ConfigItem>& configs, std::string_view id) {
  if (id.empty()) return nullptr;
  auto it =
      std::find_if(configs.begin(), configs.end(), [&](const api::ConfigItem& c) { return c.ID == id; });
  return it == configs.end() ? nullptr : &*it;
}

std::string firstID(const std::vector<api::ConfigItem>& configs) {
  return configs.empty() ? "" : configs.front().ID;
}

}  // namespace

const base::Error& ErrNotIdle() {
  static const base::Error e("VPN connection is not idle");
  return e;
}
const base::Error& ErrSelectionChanged() {
  static const base::Error e("selected server changed before connect");
  return e;
}
const base::Error& ErrNoSelectedServer() {
  static const base::Error e("no selected server");
  return e;
}

// Two servers "A" with ids "12345678aa" and "12345678bb" become "A (12345678)" and "A
// (12345678bb)". The first server in list order gets the shorter form.
ServerOptions serverConfigOptions(const std::vector<api::ConfigItem>& configs) {
  // Hashed views into the names and into out.labels (reserved, so they never
  // move): a subscription of a thousand servers is labelled on every merge.
  std::unordered_map<std::string_view, int> counts;
  counts.reserve(configs.size());
  for (const auto& c : configs) ++counts[c.Name];
  ServerOptions out;
  out.labels.reserve(configs.size());
  // Holds views of the strings in out.labels, so a label is inserted only after its move into that
  // vector; a view of the local label would dangle after the loop step.
  std::unordered_set<std::string_view> used;
  used.reserve(configs.size());
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const auto& c = configs[i];
    std::string label = c.Name;
    if (counts[c.Name] > 1) {
      label = base::Fmt("%s (%s)", c.Name, c.ID.substr(0, 8));
      if (used.contains(label)) label = base::Fmt("%s (%s)", c.Name, c.ID);
    }
    // Also catches a name that occurs once but equals a label made earlier: a server really called
    // "A (12345678)" with id "zz" becomes "A (12345678) (zz)".
    if (used.contains(label)) label = base::Fmt("%s (%s)", c.Name, c.ID);
    // Reached when name and id both repeat. Two servers "A" with id "x1" give "A (x1)" and "A (x1
    // #2)"; both labels lead back to "x1", while optionByID keeps the second.
    if (used.contains(label)) label = base::Fmt("%s (%s #%d)", c.Name, c.ID, i + 1);
    out.optionByID.insert_or_assign(c.ID, label);
    out.idByOption.insert_or_assign(label, c.ID);
    out.labels.push_back(std::move(label));
    used.insert(out.labels.back());
  }
  return out;
}

std::string configIDForSelection(const std::vector<api::ConfigItem>& configs, std::string_view id,
                                 std::string_view label,
                                 const std::map<std::string, std::string>* idByOption) {
  if (findID(configs, id) != nullptr) return std::string(id);
  // The map comes before the names because a label with an id suffix, such as "A (12345678)",
  // equals no plain server name.
  if (idByOption != nullptr) {
    if (auto it = idByOption->find(std::string(label)); it != idByOption->end()) return it->second;
  }
  std::string_view wanted = base::TrimSpace(label);
  for (const auto& c : configs) {
    if (base::TrimSpace(c.Name) == wanted) return c.ID;
  }
  return "";
}

// The caller holds mu_. The labels are built before configs is moved away; in the other order they
// would come from an emptied list.
void ServerSelection::storeLocked(std::vector<api::ConfigItem> configs, std::string selectedID) {
  options_ = serverConfigOptions(configs);
  configs_ = std::move(configs);
  selectedID_ = std::move(selectedID);
}

// The caller holds mu_. Entries without a link are skipped rather than ending the search, since a
// later one may share the id. The result can therefore be empty although selectedID_ is set.
std::optional<api::ConfigItem> ServerSelection::selectedLocked() const {
  if (selectedID_.empty()) return std::nullopt;
  for (const auto& c : configs_) {
    if (c.ID == selectedID_ && !c.Link.empty()) return c;
  }
  return std::nullopt;
}

std::vector<std::string> ServerSelection::Apply(std::vector<api::ConfigItem> configs,
                                                std::string_view selectedID) {
  std::lock_guard lock(mu_);
  storeLocked(std::move(configs), std::string(selectedID));
  return options_.labels;
}

bool ServerSelection::SelectByID(std::string_view id) {
  std::lock_guard lock(mu_);
  if (state_.load() != 0) return false;
  // Servers may share an id; one of them with a link is enough.
  bool withLink = !id.empty() && std::any_of(configs_.begin(), configs_.end(), [&](const api::ConfigItem& c) {
    return c.ID == id && !c.Link.empty();
  });
  if (!withLink) return false;
  selectedID_ = std::string(id);
  return true;
}

bool ServerSelection::SelectOption(std::string_view label) {
  // The id is copied out and the lock released before SelectByID, which locks mu_ again and would
  // deadlock otherwise. The list may change in between, so SelectByID checks the id afresh.
  std::string id;
  {
    std::lock_guard lock(mu_);
    auto it = options_.idByOption.find(std::string(label));
    if (it == options_.idByOption.end()) return false;
    id = it->second;
  }
  return SelectByID(id);
}

// Example with fresh {a, b} and current c: while connected the list becomes {a, b, c}, c stays
// selected and is marked stale. When idle the list is {a, b}, and b is selected if it was the last
// connected and the restore flag is set, else a.
void ServerSelection::Merge(std::vector<api::ConfigItem> fresh, std::string_view lastConnectedID) {
  std::lock_guard lock(mu_);
  std::string current = selectedID_;
  bool connected = state_.load() != 0;
  // Each merge decides this anew, so a server that is back in the subscription stops being stale.
  staleConnectedID_.clear();
  if (connected && !current.empty() && findID(fresh, current) == nullptr) {
    // The old list still holds an entry kept by an earlier merge, so a server missing from several
    // refreshes in a row survives each of them.
    if (const api::ConfigItem* old = findID(configs_, current)) {
      fresh.push_back(*old);
      staleConnectedID_ = current;
    }
  }
  std::string chosen;
  if (connected && !current.empty()) {
    chosen = findID(fresh, current) != nullptr ? current : firstID(fresh);
  } else if (restoreLastConnected_ && findID(fresh, lastConnectedID) != nullptr) {
    chosen = std::string(lastConnectedID);
  } else if (findID(fresh, current) != nullptr) {
    chosen = current;
  } else {
    chosen = firstID(fresh);
  }
  // Cleared whichever branch ran, so the last connected id gets its chance in a single merge.
  restoreLastConnected_ = false;
  storeLocked(std::move(fresh), std::move(chosen));
}

bool ServerSelection::DiscardStaleConnected() {
  std::lock_guard lock(mu_);
  // While the connection runs the stale id is kept, so a later call made once idle can still do
  // the removal.
  if (staleConnectedID_.empty() || state_.load() != 0) return false;
  std::vector<api::ConfigItem> kept;
  for (auto& c : configs_) {
    // This empties entries of configs_ in place; storeLocked below replaces the whole vector
    // before the lock is released, so no reader meets a moved-from server.
    if (c.ID != staleConnectedID_) kept.push_back(std::move(c));
  }
  // Must be worked out before staleConnectedID_ is cleared, because the comparison needs it.
  std::string selected = selectedID_ == staleConnectedID_ ? firstID(kept) : selectedID_;
  staleConnectedID_.clear();
  storeLocked(std::move(kept), std::move(selected));
  return true;
}

std::string ServerSelection::RestoreFromCache(std::vector<api::ConfigItem> entries,
                                              std::string_view lastConnectedID, std::string_view cachedID,
                                              std::string_view cachedName) {
  // Without a cached id, the cached name is turned into one by trimmed comparison. byName below
  // compares exactly and also serves when a cached id is given but no longer listed.
  std::string wanted =
      cachedID.empty() ? configIDForSelection(entries, "", cachedName) : std::string(cachedID);
  auto byName = [&]() -> const api::ConfigItem* {
    if (cachedName.empty()) return nullptr;
    for (const auto& c : entries) {
      if (c.Name == cachedName) return &c;
    }
    return nullptr;
  };
  std::lock_guard lock(mu_);
  const api::ConfigItem* chosen = nullptr;
  if (!entries.empty()) {
    if (restoreLastConnected_) {
      chosen = findID(entries, lastConnectedID);
      if (chosen == nullptr) chosen = findID(entries, wanted);
      if (chosen == nullptr) chosen = byName();
      if (chosen == nullptr) chosen = &entries.front();
      // Spent only when there was a server to choose from; with empty entries the flag stays set
      // for the next list.
      restoreLastConnected_ = false;
    } else {
      chosen = findID(entries, selectedID_);
      if (chosen == nullptr) chosen = &entries.front();
      // findID never returns an entry with an empty id, so this can only be the first entry taken
      // as the default. The cached id and name then get a try before settling for it.
      if (chosen->ID.empty()) {
        const api::ConfigItem* better = findID(entries, wanted);
        if (better == nullptr) better = byName();
        chosen = better != nullptr ? better : &entries.front();
      }
    }
  }
  // The id is copied here because chosen points into entries, which the store below moves away.
  std::string id = chosen != nullptr ? chosen->ID : "";
  staleConnectedID_.clear();
  storeLocked(std::move(entries), id);
  return id;
}

void ServerSelection::Clear() {
  std::lock_guard lock(mu_);
  staleConnectedID_.clear();
  storeLocked({}, "");
}

void ServerSelection::SetRestoreLastConnected() {
  std::lock_guard lock(mu_);
  restoreLastConnected_ = true;
}

bool ServerSelection::RestoreLastConnectedPending() const {
  std::lock_guard lock(mu_);
  return restoreLastConnected_;
}

// state_ is atomic so that State() can read it without the mutex. The write still takes mu_, so it
// cannot fall between another method's idle check and its change of the selection.
void ServerSelection::SetState(ConnState state) {
  std::lock_guard lock(mu_);
  state_.store(static_cast<int>(state));
}

// Returns false and leaves the state alone when it is not from.
bool ServerSelection::ChangeState(ConnState from, ConnState to) {
  std::lock_guard lock(mu_);
  int expected = static_cast<int>(from);
  return state_.compare_exchange_strong(expected, static_cast<int>(to));
}

// An empty requestedID accepts whatever is selected. admit runs with mu_ held, so it must not call
// back into methods that lock; a null admit is skipped.
base::Result<api::ConfigItem> ServerSelection::BeginConnect(
    std::string_view requestedID, const std::function<base::Status(const api::ConfigItem&)>& admit) {
  std::lock_guard lock(mu_);
  if (state_.load() != 0) return base::Fail(ErrNotIdle());
  std::optional<api::ConfigItem> server = selectedLocked();
  if (!requestedID.empty() && requestedID != selectedID_) return base::Fail(ErrSelectionChanged());
  if (!server) return base::Fail(ErrNoSelectedServer());
  if (admit) {
    if (auto ok = admit(*server); !ok) return base::Fail(ok.error());
  }
  int expected = 0;
  // The state moves only after admit agreed, so a refusal leaves the connection idle with nothing
  // to undo.
  if (!state_.compare_exchange_strong(expected, static_cast<int>(ConnState::Connecting))) {
    return base::Fail(ErrNotIdle());
  }
  return *server;
}

std::optional<api::ConfigItem> ServerSelection::Selected() const {
  std::lock_guard lock(mu_);
  return selectedLocked();
}

std::string ServerSelection::CurrentID() const {
  std::lock_guard lock(mu_);
  return selectedID_;
}

std::string ServerSelection::StaleConnectedID() const {
  std::lock_guard lock(mu_);
  return staleConnectedID_;
}

SelectionSnapshot ServerSelection::Snapshot() const {
  std::lock_guard lock(mu_);
  // State() reads the atomic alone and may be called under the lock; Selected() here would
  // deadlock, hence selectedLocked().
  return SelectionSnapshot{State(), selectedID_, selectedLocked(), configs_, options_.optionByID};
}

SelectorView ServerSelection::View() const {
  std::lock_guard lock(mu_);
  SelectorView view;
  view.options = options_.labels;
  // A server with an empty id has an entry under the empty key, so without the emptiness check
  // "nothing selected" would show that server's label instead of the placeholder.
  if (auto it = options_.optionByID.find(selectedID_);
      !selectedID_.empty() && it != options_.optionByID.end()) {
    view.selected = it->second;
  }
  view.enabled = state_.load() == 0;
  return view;
}

}  // namespace korvane::app
