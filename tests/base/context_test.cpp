#include "base/context.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvane::base {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelEndsWithCanceledAndWakesWaiter) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  EXPECT_FALSE(ctx.Done());
  EXPECT_FALSE(ctx.Err().has_value());
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(20ms);
    c();
  });
  EXPECT_TRUE(ctx.WaitFor(10s));
  t.join();
  ASSERT_TRUE(ctx.Err().has_value());
  EXPECT_TRUE(ctx.Err()->Is(ErrCanceled()));
  EXPECT_EQ(ctx.Err()->Message(), "context canceled");
  cancel();  // again: no effect
  EXPECT_TRUE(ctx.Err()->Is(ErrCanceled()));
}

TEST(Context, DeadlineEndsWithDeadlineExceededAndRunsCallbacks) {
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 30ms);
  std::atomic<int> calls{0};
  auto reg = ctx.OnDone([&] { ++calls; });
  EXPECT_TRUE(ctx.WaitFor(10s));
  ASSERT_TRUE(ctx.Err().has_value());
  EXPECT_TRUE(ctx.Err()->Is(ErrDeadlineExceeded()));
  EXPECT_EQ(ctx.Err()->Message(), "context deadline exceeded");
  EXPECT_EQ(calls.load(), 1);
  cancel();
  EXPECT_TRUE(ctx.Err()->Is(ErrDeadlineExceeded()));
  ASSERT_TRUE(ctx.Deadline().has_value());
}

TEST(Context, ChildrenEndWithTheirParentAndReportItsError) {
  auto [parent, cancelParent] = Context::WithTimeout(Context::Background(), 20ms);
  auto [child, cancelChild] = Context::WithCancel(parent);
  auto [grandchild, cancelGrandchild] = Context::WithTimeout(child, 1h);
  EXPECT_TRUE(grandchild.WaitFor(10s));
  EXPECT_TRUE(child.Err()->Is(ErrDeadlineExceeded()));
  EXPECT_TRUE(grandchild.Err()->Is(ErrDeadlineExceeded()));
  // A child keeps the earlier of the two deadlines.
  EXPECT_EQ(grandchild.Deadline(), parent.Deadline());
}

TEST(Context, CancellingAChildLeavesTheParentAndAnEndedParentEndsNewChildren) {
  auto [parent, cancelParent] = Context::WithCancel(Context::Background());
  auto [child, cancelChild] = Context::WithCancel(parent);
  cancelChild();
  EXPECT_TRUE(child.Done());
  EXPECT_FALSE(parent.Done());
  cancelParent();
  auto [late, cancelLate] = Context::WithCancel(parent);
  EXPECT_TRUE(late.Done());
  bool ranAtOnce = false;
  auto reg = late.OnDone([&] { ranAtOnce = true; });
  EXPECT_TRUE(ranAtOnce);
}

TEST(Context, UnregisteredCallbackIsNotCalled) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  bool called = false;
  {
    auto reg = ctx.OnDone([&] { called = true; });
  }
  cancel();
  EXPECT_FALSE(called);
  EXPECT_FALSE(Context::Background().Done());
}

}  // namespace
}  // namespace korvane::base

namespace korvane::base {
namespace {

// Many threads cancelling, waiting on and deriving from one tree at once.
TEST(Context, ConcurrentCancelWaitAndDerive) {
  using namespace std::chrono_literals;
  auto [root, cancelRoot] = Context::WithCancel(Context::Background());
  std::atomic<int> woken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i, root = root] {
      auto [child, cancel] = i % 2 ? Context::WithTimeout(root, std::chrono::milliseconds(i)) : Context::WithCancel(root);
      auto reg = child.OnDone([&] { ++woken; });
      if (i % 3 == 0) cancel();
      child.Wait();
      EXPECT_TRUE(child.Err().has_value());
    });
  }
  std::this_thread::sleep_for(20ms);
  cancelRoot();
  for (auto& t : threads) t.join();
  EXPECT_EQ(woken.load(), 16);
}

}  // namespace
}  // namespace korvane::base
