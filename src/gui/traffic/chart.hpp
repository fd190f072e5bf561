// The sixty-second chart's data and drawing geometry. The samples and every
// point array are fixed-size members: a push or a layout allocates nothing.
// Not thread-safe: the chart's owner uses it on one thread.
#pragma once

#include <array>
#include <cstddef>

namespace korvane::traffic {

inline constexpr std::size_t kChartSamples = 60;
inline constexpr std::size_t kChartSegments = kChartSamples - 1;
inline constexpr std::size_t kGridLinesPerAxis = 6;

// Upload and download rates of the last 60 seconds, oldest first.
class ChartSamples {
 public:
  using Series = std::array<double, kChartSamples>;

  // Drops the oldest sample of each series and appends these.
  void Push(double up, double down);
  // All 120 samples back to 0.
  void Reset();

  const Series& Up() const { return up_; }
  const Series& Down() const { return down_; }

 private:
  Series up_{};
  Series down_{};
};

struct ChartPoint {
  float x = 0;
  float y = 0;
};
struct ChartLine {
  ChartPoint from;
  ChartPoint to;
};

// Where everything is drawn in a W x H chart: 6 vertical and 6 horizontal grid
// lines (both edges included), and 59 segments per series on one shared
// scale (the largest of all 120 samples, 1 when none is above 0), zero on the
// bottom edge and the largest on the top edge.
struct ChartGeometry {
  float width = 0;
  float height = 0;
  std::array<ChartLine, 2 * kGridLinesPerAxis> grid{};  // vertical first
  std::array<ChartLine, kChartSegments> up{};
  std::array<ChartLine, kChartSegments> down{};
  double scale = 1;

  void Layout(const ChartSamples& samples, float w, float h);
};

}  // namespace korvane::traffic
