// The start-up sign-in check: one profile request with the stored token
// decides whether the window opens on the dashboard, on the cached session
// or on the login page.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "api/client.hpp"
#include "api/records.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "gui/app/preferences.hpp"
#include "session/cache.hpp"

namespace korvane::app {

inline constexpr std::chrono::seconds kStartupProfileDeadline{8};
inline constexpr std::chrono::seconds kStartupProfileHTTPTimeout{10};

enum class StartupAction {
  // The token is valid: apply the profile, start the periodic refresh and
  // show the dashboard at once, without a fade.
  ShowDashboard,
  // The backend refused the token (401, 403): it is deleted; the cached
  // session is shown without a token, else the login page stays.
  RestoreWithoutTokenAfterRefusal,
  // No answer, a time-out or another failure: the backend is taken to be
  // unreachable; the cached session is shown with the kept token and the
  // refresh runs.
  RestoreWithToken,
  // No stored token: the cached session without a token, else the login page.
  RestoreWithoutToken,
};

// The decision alone; pure, any thread. profileFailure is empty after a
// successful request.
StartupAction decideStartup(bool haveToken, const std::optional<base::Error>& profileFailure);

struct StartupCheck {
  StartupAction action = StartupAction::RestoreWithoutToken;
  std::string token;                            // empty unless kept
  std::optional<api::ProfileResponse> profile;  // with ShowDashboard
  std::optional<session::Cache> cache;          // the stored session, when it loads
  std::optional<base::Error> failure;           // the profile request's failure
};

// Reads the token, loads the cache, asks for the profile under the start-up
// deadline (client's own time-out as given) and deletes a refused token.
// Touches no widget; blocks on the keyring and the network. The window opens
// only afterwards, so the UI thread runs it before the event loop starts.
StartupCheck checkStoredSession(const session::Store& store, const Preferences& prefs,
                                const api::Client& client,
                                const base::Context& parent = base::Context::Background());

}  // namespace korvane::app
