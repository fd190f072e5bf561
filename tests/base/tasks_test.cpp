#include "base/tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/log_capture.hpp"

namespace korvane::base {
namespace {

using namespace std::chrono_literals;

TEST(TaskGroup, CloseCancelsAndJoinsEveryTask) {
  auto finished = std::make_shared<std::atomic<int>>(0);
  TaskGroup group;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(group.Go([finished](const Context& ctx) {
      ctx.Wait();
      ++*finished;
    }));
  }
  EXPECT_TRUE(group.Close(10s));
  // Joined: every task has returned by the time Close does.
  EXPECT_EQ(finished->load(), 8);
  EXPECT_EQ(group.Running(), 0u);
  EXPECT_FALSE(group.Go([](const Context&) {}));
}

TEST(TaskGroup, DestructorJoinsSoTasksMayUseTheOwner) {
  struct Owner {
    std::atomic<int> value{0};
    TaskGroup tasks;  // last member: closed first
  };
  auto seen = std::make_shared<std::atomic<int>>(-1);
  auto owner = std::make_unique<Owner>();
  owner->tasks.Go([o = owner.get(), seen](const Context& ctx) {
    ctx.Wait();
    *seen = o->value.load();  // a use after free if the task outlived the owner
  });
  owner.reset();
  EXPECT_EQ(seen->load(), 0);
}

TEST(TaskGroup, FailureInATaskIsLoggedAndTheGroupGoesOn) {
  testsupport::LogCapture log;
  TaskGroup group;
  group.Go([](const Context&) { throw std::runtime_error("boom"); });
  std::atomic<bool> ran{false};
  group.Go([&ran](const Context&) { ran = true; });
  EXPECT_TRUE(group.Close(10s));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(log.Contains("[WARN] background task failed: boom"));
}

TEST(TaskGroup, ABoundedCloseLetsAStragglerGo) {
  testsupport::LogCapture log;
  auto release = std::make_shared<std::atomic<bool>>(false);
  TaskGroup group;
  group.Go([release](const Context&) {
    while (!*release) std::this_thread::sleep_for(1ms);  // ignores cancellation
  });
  EXPECT_FALSE(group.Close(30ms));
  EXPECT_TRUE(log.Contains("still running"));
  *release = true;
}

TEST(TaskGroup, ATaskMayCloseItsOwnGroup) {
  auto group = std::make_shared<TaskGroup>();
  std::atomic<bool> closed{false};
  group->Go([group, &closed](const Context&) { closed = group->Close(5s); });
  while (group->Running() != 0) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(closed);
}

TEST(TaskGroup, FinishedTasksAreReaped) {
  TaskGroup group;
  for (int i = 0; i < 200; ++i) group.Go([](const Context&) {});
  EXPECT_TRUE(group.Close(10s));
}

}  // namespace
}  // namespace korvane::base
