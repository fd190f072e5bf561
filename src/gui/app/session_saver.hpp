// The remembered session's writes. Session saves, token writes and the
// log-out's deletions run in order on one background task, never on the UI
// thread: a locked keyring's unlock prompt blocks its caller until the user
// answers it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/tasks.hpp"
#include "gui/app/preferences.hpp"
#include "session/cache.hpp"

namespace korvane::app {

// What the dashboard shows, gathered on the UI thread for a save.
struct SessionSnapshot {
  std::string displayName;  // the account label's text
  std::string selectedID;
  std::string selectedName;        // the selected server's name, else the drop-down's text
  std::vector<std::string> links;  // the servers' links in order
};

// The record to store: links without empty ones and duplicates; with
// fallback, the pieces the snapshot lacks come from the previous cache.
// Nothing when there is neither a display name nor a link. Any thread.
std::optional<session::Cache> composeSessionCache(const SessionSnapshot& snapshot,
                                                  std::string accountUsername, bool fallback,
                                                  const session::Cache* previous);

// The cache file, else the preference copy (accepted with a display name or
// links). Blocks on the keyring. Any thread.
base::Result<session::Cache> loadSessionCache(const session::Store& store, const Preferences& prefs);

// Whether a keyring failure means the user refused to unlock it (the unlock
// prompt was dismissed, or the collection stayed locked).
bool isKeyringRefusal(const base::Error& error);

class SessionSaver {
 public:
  explicit SessionSaver(session::Store store, std::shared_ptr<Preferences> prefs,
                        std::function<bool(const base::Error&)> isRefusal = isKeyringRefusal);
  // Waits (bounded) for the job in progress; queued jobs are dropped.
  ~SessionSaver();
  SessionSaver(const SessionSaver&) = delete;
  SessionSaver& operator=(const SessionSaver&) = delete;

  // Queues a save of the snapshot: the preference copy, then the file. With
  // fallback, missing pieces come from the stored cache. Any thread.
  void Save(SessionSnapshot snapshot, std::string accountUsername, bool fallback);

  // Queues writing the bearer token to the keyring. Any thread.
  void SaveToken(std::string token);

  // A new sign-in: the keyring is asked again even if the user refused to
  // unlock it before. Call before SaveToken. Any thread.
  void SignedIn();

  // Log-out: drops the saves still queued, then deletes the token, the
  // preference copy and the cache file with its key, after the job in
  // progress. Any thread.
  void Forget();

  // Waits until every queued job has run; false when timeout passed first.
  // Any thread but the saver's own task.
  bool Flush(std::chrono::milliseconds timeout);

  // True after the user refused the keyring, until SignedIn. Any thread.
  bool KeyringRefused() const;

  struct Core;  // internal

 private:
  void enqueue(std::function<void(Core&)> job, bool droppedByForget);

  std::shared_ptr<Core> core_;  // shared with the task, which may outlive a bounded close
  base::TaskGroup tasks_;
};

}  // namespace korvane::app
