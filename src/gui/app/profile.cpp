/*
 * Turns a profile record into the dashboard's texts and keeps the rules of the refresh. TryBegin
 * and End bracket one refresh, while OnFailure and OnSuccess track a run of 404 answers, all under
 * one mutex.
 */
#include "gui/app/profile.hpp"

#include <algorithm>

#include "api/http_error.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::app {

std::string remainingTrafficText(const api::ProfileData& profile) {
  if (profile.TotalGB == 0) return i18n::Tr("unlimited");
  // TotalGB is counted in bytes, despite its name: 10737418240 with 5368709120 used hands 5.0 to
  // FormatGiB. Use beyond the allowance gives 0.
  std::int64_t left = std::max<std::int64_t>(profile.TotalGB - profile.Traffic.Total, 0);
  return i18n::FormatGiB(static_cast<double>(left) / static_cast<double>(std::int64_t{1} << 30));
}

std::string remainingTimeText(const api::ProfileData& profile, std::chrono::system_clock::time_point now) {
  // ExpiryTime is in milliseconds since the Unix epoch; a past one gives a negative duration.
  auto expiry = std::chrono::system_clock::time_point(std::chrono::milliseconds(profile.ExpiryTime));
  return i18n::FormatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(expiry - now));
}

std::string profileDisplayName(const api::ProfileData& profile) {
  return profile.Email.empty() ? profile.SubID : profile.Email;
}

bool ProfileRefreshState::TryBegin() {
  std::lock_guard lock(mu_);
  if (active_) return false;
  active_ = true;
  return true;
}

void ProfileRefreshState::End() {
  std::lock_guard lock(mu_);
  active_ = false;
}

RefreshFailure ProfileRefreshState::OnFailure(const base::Error& error) {
  const api::HTTPError* http = error.As<api::HTTPError>();
  int status = http != nullptr ? http->StatusCode : 0;
  if (status == 401) return RefreshFailure::SessionExpired;
  // Other failures do not end a run: 404, 500, 404 gives NotFound, LogOnly, LogOnly.
  if (status != 404) return RefreshFailure::LogOnly;
  std::lock_guard lock(mu_);
  bool first = reportedStatus_ != 404;
  reportedStatus_ = 404;
  return first ? RefreshFailure::NotFound : RefreshFailure::LogOnly;
}

void ProfileRefreshState::OnSuccess() {
  std::lock_guard lock(mu_);
  reportedStatus_ = 0;
}

}  // namespace korvane::app
