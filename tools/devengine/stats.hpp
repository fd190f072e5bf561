// Byte counts of everything the inbounds carry, for the statistics endpoint.
// Any thread.
#pragma once

#include <cstdint>

namespace korvane::devengine {

struct TrafficTotals {
  int64_t up = 0;
  int64_t down = 0;
};

void AddUp(int64_t n);
void AddDown(int64_t n);
TrafficTotals Totals();

// Totals moved in the last whole second, sampled by a background ticker that
// StartRateSampler starts once.
void StartRateSampler();
TrafficTotals LastSecond();

}  // namespace korvane::devengine
