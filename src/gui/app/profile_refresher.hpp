// The periodic profile refresh: one request at once and then one every
// period while a token is set, at most one in flight, with the answers handed
// to the UI thread only while the account they were asked for is still the
// signed-in one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "api/client.hpp"
#include "base/tasks.hpp"
#include "gui/app/account.hpp"
#include "gui/app/profile.hpp"

namespace korvane::app {

class ProfileRefresher {
 public:
  // Every handler runs on the UI thread.
  struct Handlers {
    std::function<void(const api::ProfileResponse&)> profile;  // applyProfileResponse
    std::function<void()> sessionExpired;                      // 401: the dialog, then log-out
    std::function<void()> notFound;                            // the first 404 of a run: its dialog
  };

  // makeClient gives a fresh client for each request (10-second HTTP limit).
  // account must outlive the refresher.
  ProfileRefresher(std::function<api::Client()> makeClient, const Account& account, Handlers handlers,
                   std::chrono::milliseconds period = kProfileRefreshPeriod);
  // Stops the loop and joins its tasks; answers still on their way are
  // dropped. UI thread.
  ~ProfileRefresher();
  ProfileRefresher(const ProfileRefresher&) = delete;
  ProfileRefresher& operator=(const ProfileRefresher&) = delete;

  // Ends a running loop's ticker, then refreshes at once when a token is set
  // and again every period with the token of that moment. A request still in
  // flight goes on, and the new loop's first refresh does not send a second
  // one. Any thread.
  void Start();
  // Ends the loop (log-out, shutdown) and cancels a request in flight.
  // Any thread.
  void Stop();

  struct Core;  // internal

 private:
  std::shared_ptr<Core> core_;
  base::TaskGroup tasks_;
};

}  // namespace korvane::app
