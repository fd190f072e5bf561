/*
 * Checks that UI runs posted steps on the main thread, in order, and survives steps that throw or
 * whose receiver is gone. The test thread is the main thread here, and pumpUntil processes its
 * events until a condition holds, so results are read after pumping.
 */
#include "gui/app/ui.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QObject>

#include "app/pump.hpp"
#include "support/log_capture.hpp"

namespace korvane::app {
namespace {

using testing::pumpUntil;

TEST(UITest, AFailingStepIsLoggedWithItsOriginAndTheNextStepRuns) {
  testsupport::LogCapture log;
  std::vector<int> ran;
  UI([&] {
    ran.push_back(1);
    throw std::runtime_error("widget went away");
  });
  // Not a std::exception, so there is no message to log and the text "unknown failure" stands in
  // for it.
  UI([&] { throw 42; });
  UI([&] { ran.push_back(3); });
  // Two entries are enough, as the middle step throws without recording anything. The 3 shows that
  // neither exception stopped the queue.
  ASSERT_TRUE(pumpUntil([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));

  auto lines = log.Lines();
  ASSERT_EQ(log.Count("[ui panic]"), 2u);
  std::string first;
  for (const auto& l : lines)
    if (l.find("widget went away") != std::string::npos) first = l;
  EXPECT_EQ(first.rfind("[ui panic] widget went away (posted from ", 0), 0u) << first;
  EXPECT_NE(first.find("ui_test.cpp:"), std::string::npos) << first;
  // The stack follows on the next lines.
  EXPECT_NE(first.find('\n'), std::string::npos) << first;
  EXPECT_TRUE(log.Contains("[ui panic] unknown failure"));
}

TEST(UITest, StepsFromManyThreadsRunOnTheMainThreadInTheirPostingOrder) {
  constexpr int kThreads = 8;
  constexpr int kSteps = 300;
  std::map<int, std::vector<int>> seen;  // touched on the main thread only
  std::atomic<int> wrongThread{0};
  std::atomic<int> total{0};
  auto mainThread = std::this_thread::get_id();
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kSteps; ++i) {
        // t and i are copied because they change or end before the step runs. The rest is captured
        // by reference and outlives the steps, as the test waits for all 8 * 300 = 2400.
        UI([&, t, i] {
          if (std::this_thread::get_id() != mainThread) ++wrongThread;
          seen[t].push_back(i);
          ++total;
        });
      }
    });
  }
  // Joining before pumping works only because UI posts and returns. If it waited for its step, the
  // threads would never finish.
  for (auto& p : posters) p.join();
  ASSERT_TRUE(pumpUntil([&] { return total.load() == kThreads * kSteps; }));
  EXPECT_EQ(wrongThread.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kSteps));
    // Order is promised per posting thread; how the threads interleave is left open.
    for (int i = 0; i < kSteps; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST(UITest, AStepForADeletedReceiverIsDropped) {
  auto gone = std::make_unique<QObject>();
  QObject alive;
  bool ranGone = false;
  bool ranAlive = false;
  std::thread([&, g = gone.get()] { UI(QPointer<QObject>(g), [&] { ranGone = true; }); }).join();
  UI(&alive, [&] { ranAlive = true; });
  // The receiver is deleted after its step was posted but before events are processed. The step
  // for alive was posted later, so once that has run, the earlier one has had its turn.
  gone.reset();
  ASSERT_TRUE(pumpUntil([&] { return ranAlive; }));
  EXPECT_FALSE(ranGone);

  // A receiver already gone when the step is posted is not run either.
  bool ranNull = false;
  UI(QPointer<QObject>(), [&] { ranNull = true; });
  bool after = false;
  UI([&] { after = true; });
  ASSERT_TRUE(pumpUntil([&] { return after; }));
  EXPECT_FALSE(ranNull);
}

}  // namespace
}  // namespace korvane::app
