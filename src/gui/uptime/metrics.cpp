/*
 * Reads the metrics text line by line and merges the two kinds of line into one entry per monitor
 * name. parseUptimeMetrics picks lines by prefix, parseMetricLine splits each into name and value,
 * and the result is sorted at the end. The parsers share no mutable state.
 */
#include "gui/uptime/metrics.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "base/text.hpp"

namespace korvane::uptime {
namespace {

constexpr std::string_view kStatusPrefix = "monitor_status{";
constexpr std::string_view kResponsePrefix = "monitor_response_time{";

std::optional<double> parseFloat(std::string_view text) {
  // from_chars takes no plus sign; one sign at most.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Without this test "+-5" would lose its plus and be read as -5.
    if (text.starts_with('-')) return std::nullopt;
  }
  double v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be one number, so "1 x" is rejected although from_chars reads the 1.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// The integer part, truncated toward zero; a value no int can hold (NaN,
// infinities) is an unknown state rather than undefined behaviour.
int statusCode(double v) {
  // The bounds are exclusive and one beyond int's range, since the cast drops the fraction:
  // 2147483647.5 still fits as 2147483647. NaN fails both comparisons.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return -1;
  return static_cast<int>(v);
}

}  // namespace

const base::Error& ErrMetricLineTooLong() {
  static const base::Error e("read metrics: line longer than 64 KiB");
  return e;
}

std::string_view parseLabel(std::string_view labels, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  const std::size_t at = labels.find(key);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = labels.substr(at + key.size());
  const std::size_t end = rest.find('"');
  if (end == std::string_view::npos) return {};
  return rest.substr(0, end);
}

std::optional<MetricLine> parseMetricLine(std::string_view line) {
  const std::size_t open = line.find('{');
  const std::size_t close = line.find('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  const std::string_view name = parseLabel(line.substr(open + 1, close - open - 1), "monitor_name");
  if (name.empty()) return std::nullopt;
  auto value = parseFloat(base::TrimSpace(line.substr(close + 1)));
  if (!value) return std::nullopt;
  return MetricLine{std::string(name), *value};
}

base::Result<std::vector<UptimeEntry>> parseUptimeMetrics(std::string_view body) {
  std::vector<UptimeEntry> entries;
  std::unordered_map<std::string, std::size_t> index;
  const auto entryFor = [&](std::string&& name) -> UptimeEntry& {
    // The map holds positions, not pointers, because push_back may move the entries. For the same
    // reason the returned reference is good only until the next call.
    auto [it, added] = index.try_emplace(std::move(name), entries.size());
    if (added) entries.push_back(UptimeEntry{it->first, 0, 0});
    return entries[it->second];
  };
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    // Measured before trimming, so surrounding blanks count towards the limit, and lines of other
    // metrics are held to it too.
    if (end - start > kMaxMetricLine) return base::Fail(ErrMetricLineTooLong());
    const std::string_view line = base::TrimSpace(body.substr(start, end - start));
    // For a last line without a line feed this is one past the size, which ends the loop.
    start = end + 1;
    const bool status = line.starts_with(kStatusPrefix);
    if (!status && !line.starts_with(kResponsePrefix)) continue;
    auto metric = parseMetricLine(line);
    if (!metric) continue;
    UptimeEntry& e = entryFor(std::move(metric->name));
    if (status) {
      e.Status = statusCode(metric->value);
    } else {
      e.ResponseMs = metric->value;
    }
  }
  // Sorting makes the positions in index stale, so entryFor must not be called after this.
  std::sort(entries.begin(), entries.end(),
            [](const UptimeEntry& a, const UptimeEntry& b) { return a.Name < b.Name; });
  return entries;
}

}  // namespace korvane::uptime
