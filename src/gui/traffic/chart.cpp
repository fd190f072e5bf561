#include "gui/traffic/chart.hpp"

#include <algorithm>

namespace korvane::traffic {

void ChartSamples::Push(double up, double down) {
  std::copy(up_.begin() + 1, up_.end(), up_.begin());
  std::copy(down_.begin() + 1, down_.end(), down_.begin());
  up_.back() = up;
  down_.back() = down;
}

void ChartSamples::Reset() {
  up_.fill(0);
  down_.fill(0);
}

namespace {

void layoutSeries(std::array<ChartLine, kChartSegments>& lines, const ChartSamples::Series& v, double m,
                  float w, float h) {
  const float d = w / static_cast<float>(kChartSegments);
  // The ratio in double precision, the product with the height in single.
  const auto y = [&](std::size_t i) { return h - static_cast<float>(v[i] / m) * h; };
  for (std::size_t i = 0; i < kChartSegments; ++i) {
    lines[i].from = {static_cast<float>(i) * d, y(i)};
    lines[i].to = {static_cast<float>(i + 1) * d, y(i + 1)};
  }
}

}  // namespace

void ChartGeometry::Layout(const ChartSamples& samples, float w, float h) {
  width = w;
  height = h;
  constexpr float kSteps = kGridLinesPerAxis - 1;
  for (std::size_t i = 0; i < kGridLinesPerAxis; ++i) {
    const float x = static_cast<float>(i) * w / kSteps;
    const float y = static_cast<float>(i) * h / kSteps;
    grid[i] = {{x, 0}, {x, h}};
    grid[kGridLinesPerAxis + i] = {{0, y}, {w, y}};
  }
  double m = 0;
  for (double v : samples.Up()) m = std::max(m, v);
  for (double v : samples.Down()) m = std::max(m, v);
  if (m <= 0) m = 1;
  scale = m;
  layoutSeries(up, samples.Up(), m, w, h);
  layoutSeries(down, samples.Down(), m, w, h);
}

}  // namespace korvane::traffic
