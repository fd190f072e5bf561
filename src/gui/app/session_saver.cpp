/*
 * Runs session writes one after another on a background task and stops asking the keyring once the
 * user has refused it. Public calls only queue a job: enqueue starts a drain task when none is
 * working, and drain runs jobs until the queue is empty or the task is cancelled. The queue, the
 * working flag and the refused flag live in Core under its mutex, and the task shares ownership of
 * Core. A refusal seen by one job makes later saves return early until the job queued by SignedIn
 * clears it.
 */
#include "gui/app/session_saver.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "base/log.hpp"
#include "base/text.hpp"

namespace korvane::app {

std::optional<session::Cache> composeSessionCache(const SessionSnapshot& snapshot,
                                                  std::string accountUsername, bool fallback,
                                                  const session::Cache* previous) {
  session::Cache cache;
  cache.Username = snapshot.displayName;
  cache.SelectedID = snapshot.selectedID;
  cache.SelectedName = snapshot.selectedName;
  std::set<std::string> seen;
  for (const auto& link : snapshot.links) {
    if (!link.empty() && seen.insert(link).second) cache.Links.push_back(link);
  }
  if (fallback && previous != nullptr) {
    if (cache.Username.empty()) cache.Username = previous->Username;
    if (cache.Links.empty()) cache.Links = previous->Links;
    // The old id is taken only along with the old name. A snapshot that has a name but no id keeps
    // the id empty, so a new name is never paired with another server's id.
    if (cache.SelectedName.empty()) {
      cache.SelectedName = previous->SelectedName;
      if (cache.SelectedID.empty()) cache.SelectedID = previous->SelectedID;
    }
  }
  // Checked after the fallback, so a snapshot with neither name nor links still yields a record
  // when the previous cache supplies one of them.
  if (cache.Username.empty() && cache.Links.empty()) return std::nullopt;
  if (fallback && accountUsername.empty() && previous != nullptr) accountUsername = previous->AccountUsername;
  cache.AccountUsername = std::move(accountUsername);
  return cache;
}

base::Result<session::Cache> loadSessionCache(const session::Store& store, const Preferences& prefs) {
  auto fromFile = store.LoadCache();
  if (fromFile) return fromFile;
  std::string copy = prefs.SessionCache();
  // With no copy to try, the caller gets the file's error, as it does below when the copy decodes
  // but has neither a name nor links.
  if (copy.empty()) return fromFile;
  auto fromPrefs = store.UnmarshalCache(copy);
  if (!fromPrefs) return fromPrefs;
  if (!fromPrefs->Username.empty() || !fromPrefs->Links.empty()) return fromPrefs;
  return fromFile;
}

bool isKeyringRefusal(const base::Error& error) {
  std::string text = base::ToLowerASCII(error.Message());
  return text.find("locked") != std::string::npos || text.find("dismiss") != std::string::npos ||
         text.find("cancelled") != std::string::npos;
}

struct SessionSaver::Core {
  struct Job {
    std::function<void(Core&)> run;
    // True for session and token saves, which a log-out makes pointless; false for the sign-in
    // reset and the deletions, which must still run.
    bool droppedByForget;
  };

  session::Store store;
  std::shared_ptr<Preferences> prefs;
  std::function<bool(const base::Error&)> isRefusal;
  std::mutex mu;
  std::condition_variable idle;
  std::deque<Job> queue;
  bool working = false;
  bool refused = false;

  void drain(const base::Context& ctx) {
    while (true) {
      Job job;
      {
        std::lock_guard lock(mu);
        // The empty check and the clearing of working share one lock. A concurrent enqueue thus
        // either leaves its job for this loop or sees working false and starts a new task; no job
        // is stranded.
        if (queue.empty() || ctx.Done()) {
          queue.clear();
          working = false;
          idle.notify_all();
          return;
        }
        job = std::move(queue.front());
        queue.pop_front();
      }
      // Run without the lock: the jobs lock mu themselves, and callers must be able to queue while
      // a keyring prompt blocks this one.
      job.run(*this);
    }
  }

  bool keyringUsable() {
    std::lock_guard lock(mu);
    return !refused;
  }

  void noteKeyringFailure(const base::Error& error) {
    if (!isRefusal(error)) return;
    std::lock_guard lock(mu);
    // Already noted, so the warning is logged once per refusal.
    if (refused) return;
    refused = true;
    base::Log("[WARN] keyring refused (%v): the session is not saved again until the next sign-in", error);
  }

  void save(const SessionSnapshot& snapshot, const std::string& accountUsername, bool fallback) {
    // Sealing the record needs the key from the keyring.
    if (!keyringUsable()) return;
    std::optional<session::Cache> previous;
    // The stored cache is read only when the snapshot lacks a piece, because reading it may raise
    // the keyring prompt.
    if (fallback &&
        (snapshot.links.empty() || snapshot.displayName.empty() || snapshot.selectedName.empty())) {
      auto loaded = loadSessionCache(store, *prefs);
      if (loaded) {
        previous = std::move(*loaded);
      } else {
        // A failure that is no refusal just means there is no previous record, and the save goes
        // on without it.
        noteKeyringFailure(loaded.error());
        if (!keyringUsable()) return;
      }
    }
    auto cache = composeSessionCache(snapshot, accountUsername, fallback, previous ? &*previous : nullptr);
    if (!cache) return;
    if (auto text = store.MarshalCache(*cache)) {
      prefs->SetSessionCache(*text);
    } else {
      noteKeyringFailure(text.error());
      // Ends here after a refusal, since SaveCache would ask the keyring again. After other
      // failures the file is still tried.
      if (!keyringUsable()) return;
    }
    if (auto saved = store.SaveCache(*cache); !saved) {
      base::Log("[WARN] save session cache: %v", saved.error());
      noteKeyringFailure(saved.error());
    }
  }

  void saveToken(const std::string& token) {
    if (!keyringUsable()) return;
    if (auto saved = store.SaveToken(token); !saved) {
      base::Log("[WARN] save token: %v", saved.error());
      noteKeyringFailure(saved.error());
    }
  }

  void forget() {
    // The token goes even after a refusal: a log-out must not leave it
    // behind.
    if (auto deleted = store.DeleteToken(); !deleted && !deleted.error().Is(session::ErrNotFound())) {
      base::Log("[WARN] delete token: %v", deleted.error());
      noteKeyringFailure(deleted.error());
    }
    prefs->SetSessionCache("");
    // Also true when the token deletion just above was refused, so one log-out does not prompt
    // twice.
    if (!keyringUsable()) {
      // The file alone, without raising the prompt again for the cache key.
      auto path = store.cachePath();
      std::error_code ec;
      if (path) std::filesystem::remove(*path, ec);
      if (ec) base::Log("[WARN] delete session cache: %v", ec.message());
      return;
    }
    if (auto deleted = store.DeleteCache(); !deleted)
      base::Log("[WARN] delete session cache: %v", deleted.error());
  }
};

SessionSaver::SessionSaver(session::Store store, std::shared_ptr<Preferences> prefs,
                           std::function<bool(const base::Error&)> isRefusal)
    : core_(std::make_shared<Core>()) {
  core_->store = std::move(store);
  core_->prefs = std::move(prefs);
  core_->isRefusal = std::move(isRefusal);
}

SessionSaver::~SessionSaver() {
  {
    // Emptying the queue first lets drain finish after its current job. The lock is released
    // before Close, because the task needs mu to finish.
    std::lock_guard lock(core_->mu);
    core_->queue.clear();
  }
  tasks_.Close();
}

void SessionSaver::enqueue(std::function<void(Core&)> job, bool droppedByForget) {
  std::lock_guard lock(core_->mu);
  core_->queue.push_back(Core::Job{std::move(job), droppedByForget});
  if (core_->working) return;
  core_->working = true;
  // Captures the shared Core and not this, so a task that outlasts the bounded close does not
  // touch a destroyed saver.
  if (!tasks_.Go([core = core_](const base::Context& ctx) { core->drain(ctx); })) {
    // Closing: nothing runs any more.
    core_->working = false;
    core_->queue.clear();
    core_->idle.notify_all();
  }
}

bool SessionSaver::Flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(core_->mu);
  // An empty queue is not enough: drain takes a job off the queue before running it, and working
  // stays true until it is done.
  return core_->idle.wait_for(lock, timeout, [this] { return !core_->working && core_->queue.empty(); });
}

bool SessionSaver::KeyringRefused() const {
  std::lock_guard lock(core_->mu);
  return core_->refused;
}

void SessionSaver::SignedIn() {
  // The reset is queued rather than done at once, so saves queued before the sign-in still see the
  // refusal and those after it do not. KeyringRefused() can stay true until the job has run.
  enqueue(
      [](Core& core) {
        std::lock_guard lock(core.mu);
        core.refused = false;
      },
      false);
}

void SessionSaver::Save(SessionSnapshot snapshot, std::string accountUsername, bool fallback) {
  enqueue([snapshot = std::move(snapshot), account = std::move(accountUsername),
           fallback](Core& core) { core.save(snapshot, account, fallback); },
          true);
}

void SessionSaver::SaveToken(std::string token) {
  enqueue([token = std::move(token)](Core& core) { core.saveToken(token); }, true);
}

void SessionSaver::Forget() {
  {
    std::lock_guard lock(core_->mu);
    // A queue of save, sign-in reset and token save is cut to the reset, and the deletion is then
    // added behind it. A job already running is not in the queue and finishes first.
    std::erase_if(core_->queue, [](const Core::Job& j) { return j.droppedByForget; });
  }
  enqueue([](Core& core) { core.forget(); }, false);
}

}  // namespace korvane::app
