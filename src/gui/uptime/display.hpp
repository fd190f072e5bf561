// What the status panel shows for a monitor and for the last refresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace korvane::uptime {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct StatusBadge {
  std::string text;  // translated
  Rgba colour;
};

// The badge of a status code: Down, Up, Pending, Maintenance or Unknown.
StatusBadge uptimeStatus(int code);

// "123.5 ms", or the translated "N/A" for 0 or less.
std::string formatResponse(double ms);

// "Updated 5 seconds ago" (under a minute), "... minutes ago", or "... hours
// ago" (from an hour on), with the language's plural forms, isolated for
// right-to-left. A time in the future counts as now.
std::string formatAgo(std::chrono::system_clock::time_point t,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace korvane::uptime
