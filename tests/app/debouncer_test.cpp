#include "gui/app/debouncer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/pump.hpp"
#include "support/log_capture.hpp"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::pumpFor;
using testing::pumpUntil;

// Three calls 100 ms apart from a background thread with a 200 ms delay run
// the function once, on the main thread, after the third call. A loaded
// machine can stretch a gap past the delay, which breaks the premise rather
// than the debouncer, so such a round is repeated.
TEST(DebouncerTest, ABurstRunsOnceAfterTheLastCall) {
  auto mainThread = std::this_thread::get_id();
  for (int round = 0; round < 5; ++round) {
    Debouncer deb;
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{true};
    std::atomic<bool> burstDone{false};
    Clock::time_point lastCall, firstRun;
    std::vector<Clock::duration> gaps;
    std::thread caller([&] {
      Clock::time_point previous;
      for (int i = 0; i < 3; ++i) {
        if (i > 0) {
          std::this_thread::sleep_for(100ms);
          gaps.push_back(Clock::now() - previous);
        }
        previous = Clock::now();
        lastCall = previous;
        deb.Do(200ms, [&] {
          if (std::this_thread::get_id() != mainThread) onMain = false;
          if (runs++ == 0) firstRun = Clock::now();
        });
      }
      burstDone = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return burstDone.load(); }));
    caller.join();
    ASSERT_TRUE(pumpUntil([&] { return runs.load() > 0; }));
    pumpFor(400ms);  // a second run would come within one more delay
    bool premiseHeld = true;
    for (auto g : gaps) premiseHeld = premiseHeld && g < 180ms;
    if (!premiseHeld) continue;
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(onMain.load());
    EXPECT_GE(firstRun, lastCall);
    return;
  }
  GTEST_SKIP() << "the machine was too loaded to keep calls 100 ms apart";
}

TEST(DebouncerTest, CancelDropsThePendingRunAndALaterDoRunsTheLatestFunction) {
  Debouncer deb;
  std::vector<int> ran;
  deb.Do(50ms, [&] { ran.push_back(1); });
  std::thread([&] { deb.Cancel(); }).join();
  pumpFor(200ms);
  EXPECT_TRUE(ran.empty());

  deb.Do(50ms, [&] { ran.push_back(2); });
  deb.Do(50ms, [&] { ran.push_back(3); });
  ASSERT_TRUE(pumpUntil([&] { return !ran.empty(); }));
  pumpFor(150ms);
  EXPECT_EQ(ran, std::vector<int>{3});
}

TEST(DebouncerTest, AFailingRunIsLoggedAndTheDebouncerKeepsWorking) {
  testsupport::LogCapture log;
  Debouncer deb;
  int runs = 0;
  deb.Do(10ms, [&] {
    ++runs;
    throw std::runtime_error("tray rebuild failed");
  });
  ASSERT_TRUE(pumpUntil([&] { return runs == 1; }));
  deb.Do(10ms, [&] { ++runs; });
  ASSERT_TRUE(pumpUntil([&] { return runs == 2; }));
  EXPECT_TRUE(log.Contains("[ui panic] tray rebuild failed"));
}

TEST(DebouncerTest, ADebouncerDestroyedWithARunPendingNeverRunsIt) {
  bool ran = false;
  std::thread([&] {
    Debouncer deb;  // made and dropped off the main thread
    deb.Do(10ms, [&] { ran = true; });
  }).join();
  pumpFor(150ms);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace korvane::app
