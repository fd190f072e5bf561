// The provider's monitors, read from its uptime metrics (Prometheus text
// lines): "monitor_status{...,monitor_name="A",...} 1" and
// "monitor_response_time{...} 123.45".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace korvane::uptime {

// The longest line the reader takes, without its line feed.
inline constexpr std::size_t kMaxMetricLine = 64 * 1024;

// "read metrics: line longer than 64 KiB"; compare with Error::Is.
const base::Error& ErrMetricLineTooLong();

struct UptimeEntry {
  std::string Name;
  int Status = 0;  // 0 down, 1 up, 2 pending, 3 maintenance, else unknown
  double ResponseMs = 0;
};

// Every monitor named by a status or response-time line, sorted by name in
// byte order; names match exactly, a later line overwrites an earlier one, a
// monitor without a status line is down. Other and malformed lines are
// skipped; a line over kMaxMetricLine fails the whole read. Any thread.
base::Result<std::vector<UptimeEntry>> parseUptimeMetrics(std::string_view body);

struct MetricLine {
  std::string name;  // the monitor_name label
  double value = 0;
};
// The monitor name and value of one trimmed line, or none without braces, a
// name or a readable value.
std::optional<MetricLine> parseMetricLine(std::string_view line);

// The value of label name in a label text (no escapes), or empty.
std::string_view parseLabel(std::string_view labels, std::string_view name);

}  // namespace korvane::uptime
