// Reachability of the server behind a share link: a direct TCP dial, with a
// TLS handshake for TLS links, timed.
#pragma once

#include <chrono>
#include <string_view>

#include "base/error.hpp"

namespace korvane::sbox {

// Dials the link's server attempts times (at least once), each bounded by
// timeout for connection and handshake together, and returns the median of
// the successful attempts. Fails only when every attempt failed. Any thread.
base::Result<std::chrono::nanoseconds> PingRawURL(std::string_view link, std::chrono::nanoseconds timeout,
                                                  int attempts);

}  // namespace korvane::sbox
