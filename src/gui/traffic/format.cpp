#include "gui/traffic/format.hpp"

#include "base/format.hpp"

namespace korvane::traffic {

std::string formatBytes(std::int64_t n) {
  // The thresholds are tested on the unrounded quotient: 1,048,575 bytes is
  // "1024.0 KB".
  constexpr double kUnit = 1024;
  if (n < 1024) return base::Fmt("%d B", n);
  const double v = static_cast<double>(n);
  if (v / kUnit < kUnit) return base::Fmt("%.1f KB", v / kUnit);
  if (v / (kUnit * kUnit) < kUnit) return base::Fmt("%.2f MB", v / (kUnit * kUnit));
  return base::Fmt("%.2f GB", v / (kUnit * kUnit * kUnit));
}

}  // namespace korvane::traffic
