#include "devengine/stats.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace korvane::devengine {
namespace {
std::atomic<int64_t> upTotal{0};
std::atomic<int64_t> downTotal{0};
std::atomic<int64_t> upRate{0};
std::atomic<int64_t> downRate{0};
std::once_flag samplerOnce;
}  // namespace

void AddUp(int64_t n) { upTotal += n; }
void AddDown(int64_t n) { downTotal += n; }
TrafficTotals Totals() { return {upTotal.load(), downTotal.load()}; }
TrafficTotals LastSecond() { return {upRate.load(), downRate.load()}; }

void StartRateSampler() {
  std::call_once(samplerOnce, [] {
    std::thread([] {
      TrafficTotals prev = Totals();
      auto next = std::chrono::steady_clock::now();
      for (;;) {
        next += std::chrono::seconds(1);
        std::this_thread::sleep_until(next);
        TrafficTotals now = Totals();
        upRate = now.up - prev.up;
        downRate = now.down - prev.down;
        prev = now;
      }
    }).detach();
  });
}

}  // namespace korvane::devengine
