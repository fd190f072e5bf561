// The dashboard's profile side: the remaining traffic and time texts and the
// rules of the periodic refresh (one request in flight, one dialog per run of
// 404 answers).
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "api/records.hpp"
#include "base/error.hpp"

namespace korvane::app {

inline constexpr std::chrono::seconds kProfileRefreshPeriod{180};
inline constexpr std::chrono::seconds kProfileRequestTimeout{10};

// FormatGiB of what is left of the allowance (never below 0), or the
// unlimited text for an allowance of 0. Any thread.
std::string remainingTrafficText(const api::ProfileData& profile);

// FormatDuration of the time from now until the expiry. Any thread.
std::string remainingTimeText(const api::ProfileData& profile, std::chrono::system_clock::time_point now);

// The account label's text: the e-mail, else the subscription id; empty when
// neither is set (the label keeps its text). Any thread.
std::string profileDisplayName(const api::ProfileData& profile);

// What a failed refresh leads to.
enum class RefreshFailure {
  LogOnly,         // the dashboard keeps what it shows
  SessionExpired,  // 401: the expired dialog, then log-out
  NotFound,        // the first 404 of a run: the unauthorized dialog
};

// The refresh's shared state between refresh tasks. Any thread.
class ProfileRefreshState {
 public:
  // Marks a refresh in flight; false when one already is.
  bool TryBegin();
  void End();
  // Classifies a failure and remembers a reported 404.
  RefreshFailure OnFailure(const base::Error& error);
  // A success ends a run of 404 answers.
  void OnSuccess();

 private:
  std::mutex mu_;
  bool active_ = false;
  int reportedStatus_ = 0;
};

}  // namespace korvane::app
