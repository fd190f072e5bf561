// Reading the running engine's statistics endpoint once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "http/http.hpp"

namespace korvane::traffic {

// Each of the two exchanges of one read.
inline constexpr std::chrono::milliseconds kStatsTimeout{1500};

struct TrafficStats {
  std::int64_t Up = 0;  // bytes in the last second
  std::int64_t Down = 0;
  std::int64_t UploadTotal = 0;  // since the engine started
  std::int64_t DownloadTotal = 0;
};

// GET url with "Authorization: Bearer <secret>" (none for an empty secret)
// and the text of the first complete JSON value of a 2xx body; the transfer
// ends as soon as that value has arrived. Another status is "http <code>".
// Any thread.
base::Result<std::string> fetchJSON(const base::Context& ctx, const http::Client& client,
                                    const std::string& url, std::string_view secret);

// The rates from "http://<addr>/traffic" and the totals from
// "http://<addr>/connections", each within kStatsTimeout; either failing
// fails the read. Any thread.
base::Result<TrafficStats> fetchTrafficStats(const base::Context& ctx, std::string_view addr,
                                             std::string_view secret);

}  // namespace korvane::traffic
