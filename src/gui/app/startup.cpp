/*
 * Turns the stored token and one profile request into the action the window starts with.
 * checkStoredSession gathers token, cache and profile, leaves the choice to decideStartup, and
 * then fills only the fields which that action uses.
 */
#include "gui/app/startup.hpp"

#include "api/http_error.hpp"
#include "base/log.hpp"
#include "gui/app/session_saver.hpp"

namespace korvane::app {

StartupAction decideStartup(bool haveToken, const std::optional<base::Error>& profileFailure) {
  if (!haveToken) return StartupAction::RestoreWithoutToken;
  if (!profileFailure) return StartupAction::ShowDashboard;
  // Null when the failure is not an HTTP error. A 401 or 403 gives up the token, while a 500 or a
  // failure without a status keeps it.
  const api::HTTPError* http = profileFailure->As<api::HTTPError>();
  if (http != nullptr && (http->StatusCode == 401 || http->StatusCode == 403))
    return StartupAction::RestoreWithoutTokenAfterRefusal;
  return StartupAction::RestoreWithToken;
}

StartupCheck checkStoredSession(const session::Store& store, const Preferences& prefs,
                                const api::Client& client, const base::Context& parent) {
  StartupCheck check;
  auto loadCache = [&] {
    if (auto cache = loadSessionCache(store, prefs)) check.cache = std::move(*cache);
  };
  auto token = store.LoadToken();
  // A token that cannot be read counts as missing, and no request is made.
  if (!token || token->empty()) {
    loadCache();
    check.action = StartupAction::RestoreWithoutToken;
    return check;
  }
  loadCache();
  auto [ctx, cancel] = base::Context::WithTimeout(parent, kStartupProfileDeadline);
  auto profile = client.GetProfile(ctx, *token);
  cancel();
  if (!profile) check.failure = profile.error();
  check.action = decideStartup(true, check.failure);
  switch (check.action) {
    case StartupAction::ShowDashboard:
      check.token = *token;
      // Safe to dereference: ShowDashboard is chosen only when no failure was recorded, so the
      // profile holds a value.
      check.profile = std::move(*profile);
      break;
    case StartupAction::RestoreWithToken:
      base::Log("[startup] profile check failed, starting from the cache: %v", *check.failure);
      check.token = *token;
      break;
    // check.token stays empty, so the caller cannot go on with the refused token even if deleting
    // it fails.
    case StartupAction::RestoreWithoutTokenAfterRefusal:
      if (auto deleted = store.DeleteToken(); !deleted) base::Log("[WARN] delete token: %v", deleted.error());
      break;
    case StartupAction::RestoreWithoutToken:
      break;
  }
  return check;
}

}  // namespace korvane::app
