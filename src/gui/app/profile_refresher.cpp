/*
 * Requests the profile at once and then every period, and passes the outcome to a handler on the
 * UI thread. Start launches a ticker, and each refresh is a task of its own that takes the
 * session, sends the request and posts the result under the session's generation. Requests and
 * posted functions hold Core rather than the refresher, so a late one can still find out that its
 * owner is gone.
 */
#include "gui/app/profile_refresher.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "base/log.hpp"
#include "gui/app/ui.hpp"

namespace korvane::app {

struct ProfileRefresher::Core {
  std::function<api::Client()> makeClient;
  const Account* account;
  Handlers handlers;
  std::chrono::milliseconds period;
  ProfileRefreshState state;
  std::atomic<bool> alive{true};  // false once the owner is gone; read on the UI thread

  // Guarded by mu. A restart ends only the ticker: a request in flight goes
  // on (a new loop's first refresh meets it instead of sending another), and
  // only Stop cancels it.
  std::mutex mu;
  base::CancelFunc cancelLoop;
  std::optional<base::Context> requests;
  base::CancelFunc cancelRequests;

  // Hands fn to the UI thread, dropped when the owner went away or the
  // account changed since the request was sent.
  void post(std::uint64_t generation, std::function<void()> fn, const std::shared_ptr<Core>& self) {
    UI([self, generation, fn = std::move(fn)] {
      // alive is tested first, because account need not exist once the refresher is gone. The
      // tests belong here rather than in refresh, as the user may sign out before fn gets its
      // turn.
      if (!self->alive.load() || !self->account->IsCurrent(generation)) return;
      fn();
    });
  }

  void refresh(const base::Context& requests, const std::shared_ptr<Core>& self) {
    if (!state.TryBegin()) return;
    // Declared after TryBegin has succeeded, so each return below frees the mark, while a refused
    // call leaves the running refresh's mark alone.
    struct Unmark {
      ProfileRefreshState& s;
      ~Unmark() { s.End(); }
    } unmark{state};
    base::Log("refreshing profile");
    // Read separately, an old token could be paired with a new sign-in's generation, and its
    // answer would pass IsCurrent.
    Account::Session session = account->Current();
    if (session.token.empty()) return;
    auto [ctx, cancel] = base::Context::WithTimeout(requests, kProfileRequestTimeout);
    auto answer = makeClient().GetProfile(ctx, session.token);
    cancel();
    if (!answer) {
      base::Log("[WARN] refresh profile failed: %v", answer.error());
      switch (state.OnFailure(answer.error())) {
        case RefreshFailure::SessionExpired:
          if (handlers.sessionExpired) post(session.generation, handlers.sessionExpired, self);
          break;
        case RefreshFailure::NotFound:
          if (handlers.notFound) post(session.generation, handlers.notFound, self);
          break;
        case RefreshFailure::LogOnly:
          break;
      }
      return;
    }
    const auto& profile = answer->Data.Profile;
    base::Log("profile refreshed: %d configs, totalGB=%d, expiryTime=%d", answer->Data.Links.size(),
              profile.TotalGB, profile.ExpiryTime);
    state.OnSuccess();
    if (handlers.profile) {
      // The move empties answer, and profile refers into it, so neither may be used from here on.
      post(
          session.generation, [self, response = std::move(*answer)] { self->handlers.profile(response); },
          self);
    }
  }
};

ProfileRefresher::ProfileRefresher(std::function<api::Client()> makeClient, const Account& account,
                                   Handlers handlers, std::chrono::milliseconds period)
    : core_(std::make_shared<Core>()) {
  // These fields do not change after the constructor, so tasks read them without mu.
  core_->makeClient = std::move(makeClient);
  core_->account = &account;
  core_->handlers = std::move(handlers);
  core_->period = period;
}

ProfileRefresher::~ProfileRefresher() {
  // Cleared before anything else so that functions already posted do nothing; Stop then cancels
  // the waits that Close would otherwise have to sit out.
  core_->alive = false;
  Stop();
  tasks_.Close();
}

void ProfileRefresher::Start() {
  auto [loop, cancel] = base::Context::WithCancel(tasks_.Ctx());
  base::Context requests = base::Context::Background();
  {
    std::lock_guard lock(core_->mu);
    if (core_->cancelLoop) core_->cancelLoop();
    core_->cancelLoop = cancel;
    // Kept across restarts so that a request in flight survives; made anew after Stop, which has
    // cancelled and dropped the old one.
    if (!core_->requests || core_->requests->Done()) {
      auto [ctx, cancelRequests] = base::Context::WithCancel(tasks_.Ctx());
      core_->requests = ctx;
      core_->cancelRequests = cancelRequests;
    }
    requests = *core_->requests;
  }
  // A separate task keeps a slow request from delaying the ticker. The captured this stays valid
  // because the destructor closes tasks_ first.
  auto refreshOnce = [this, core = core_, requests] {
    if (core->account->Token().empty()) return;
    tasks_.Go([core, requests](const base::Context&) { core->refresh(requests, core); });
  };
  refreshOnce();
  // Waits before each refresh, as the first has already gone out: with the default period they
  // follow at about 180 s, 360 s and so on.
  tasks_.Go([core = core_, loop, refreshOnce](const base::Context&) {
    while (!loop.WaitFor(core->period)) refreshOnce();
  });
}

void ProfileRefresher::Stop() {
  std::lock_guard lock(core_->mu);
  if (core_->cancelLoop) core_->cancelLoop();
  if (core_->cancelRequests) core_->cancelRequests();
  core_->cancelLoop = {};
  core_->cancelRequests = {};
  core_->requests.reset();
}

}  // namespace korvane::app
