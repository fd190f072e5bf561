#include "lifecycle/gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace korvane::lifecycle {
namespace {

using namespace std::chrono_literals;

// One scripted operation on a gate, checked as it runs. "last" is the attempt
// of the latest successful begin, "retry" the latest granted retry.
struct Step {
  enum Op { Begin, BeginRetry, Cancel, RetryFor, FinishOk, FinishFailing, Abandon } op;
  // Begin/BeginRetry: the owner, or the error when fails.
  Owner owner{};
  enum Fails { No, AlreadyConnected, Canceled } fails = No;
  std::uint64_t revisionAfter = 0;
  bool answer = false;  // Cancel: returned an attempt; RetryFor: granted; Finish*: cleanup ran
};

struct GateCase {
  const char* name;
  std::vector<Step> steps;
};

class GateTable : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTable, Runs) {
  Gate gate;
  AttemptPtr last;
  std::optional<Retry> retry;
  int i = 0;
  for (const Step& s : GetParam().steps) {
    SCOPED_TRACE(::testing::Message() << "step " << i++);
    switch (s.op) {
      case Step::Begin:
      case Step::BeginRetry: {
        auto a = s.op == Step::Begin ? gate.Begin() : gate.Begin(retry);
        if (s.fails == Step::No) {
          ASSERT_TRUE(a) << a.error().Message();
          EXPECT_EQ((*a)->Owner(), s.owner);
          EXPECT_TRUE(gate.Current(*a));
          (*a)->Started();
          last = *a;
        } else {
          ASSERT_FALSE(a);
          const base::Error& want =
              s.fails == Step::AlreadyConnected ? ErrAlreadyConnectedOrStopping() : base::ErrCanceled();
          EXPECT_TRUE(a.error().Is(want)) << a.error().Message();
        }
        break;
      }
      case Step::Cancel: {
        AttemptPtr got = gate.Cancel();
        EXPECT_EQ(got != nullptr, s.answer);
        if (got) {
          EXPECT_TRUE(got->Context().Done());
          EXPECT_TRUE(gate.Current(got)) << "cancel alone never removes the attempt";
        }
        break;
      }
      case Step::RetryFor: {
        auto r = gate.RetryFor(last);
        EXPECT_EQ(r.has_value(), s.answer);
        if (r) retry = r;
        break;
      }
      case Step::FinishOk:
      case Step::FinishFailing: {
        bool ran = false, afterRan = false;
        auto st = gate.Finish(
            last,
            [&]() -> base::Status {
              ran = true;
              if (s.op == Step::FinishFailing) return base::Fail("cleanup broke");
              return {};
            },
            [&] { afterRan = true; });
        EXPECT_EQ(ran, s.answer);
        if (s.op == Step::FinishFailing && s.answer) {
          ASSERT_FALSE(st);
          EXPECT_EQ(st.error().Message(), "cleanup broke");
          EXPECT_TRUE(gate.Current(last)) << "a failed cleanup keeps the attempt current";
          EXPECT_FALSE(last->Cleaned());
          EXPECT_FALSE(afterRan);
        } else {
          EXPECT_TRUE(st);
          EXPECT_EQ(afterRan, s.answer);
          if (s.answer) {
            EXPECT_TRUE(last->Cleaned());
            EXPECT_FALSE(gate.Current(last));
          }
        }
        break;
      }
      case Step::Abandon:
        gate.Abandon(last);
        break;
    }
    EXPECT_EQ(gate.Revision(), s.revisionAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GateTable,
                         ::testing::Values(GateCase{"FirstBeginThenSecondRefused",
                                                    {{Step::Begin, {1, 1}, Step::No, 1},
                                                     {Step::Begin, {}, Step::AlreadyConnected, 1}}},
                                           GateCase{"CancelOnEmptyGateOutdatesRetry",
                                                    {{Step::Begin, {1, 1}, Step::No, 1},
                                                     {Step::RetryFor, {}, Step::No, 1, true},
                                                     {Step::FinishOk, {}, Step::No, 1, true},
                                                     {Step::Cancel, {}, Step::No, 2, false},
                                                     {Step::BeginRetry, {}, Step::Canceled, 2}}},
                                           GateCase{"OutdatedRetryFailsBeforeBusyCheck",
                                                    {{Step::Begin, {1, 1}, Step::No, 1},
                                                     {Step::RetryFor, {}, Step::No, 1, true},
                                                     {Step::Cancel, {}, Step::No, 2, true},
                                                     {Step::BeginRetry, {}, Step::Canceled, 2}}},
                                           GateCase{"RetryKeepsConnection",
                                                    {{Step::Begin, {1, 1}, Step::No, 1},
                                                     {Step::FinishOk, {}, Step::No, 1, true},
                                                     {Step::Begin, {2, 2}, Step::No, 2},
                                                     {Step::RetryFor, {}, Step::No, 2, true},
                                                     {Step::Abandon, {}, Step::No, 2},
                                                     {Step::BeginRetry, {2, 3}, Step::No, 3}}},
                                           GateCase{"RetryForRefusesCancelledOrFinished",
                                                    {{Step::Begin, {1, 1}, Step::No, 1},
                                                     {Step::Cancel, {}, Step::No, 2, true},
                                                     {Step::RetryFor, {}, Step::No, 2, false},
                                                     {Step::FinishOk, {}, Step::No, 2, true},
                                                     {Step::RetryFor, {}, Step::No, 2, false}}},
                                           GateCase{"FailedCleanupBlocksUntilRetriedFinish",
                                                    {{Step::Begin, {1, 1}, Step::No, 1},
                                                     {Step::FinishFailing, {}, Step::No, 1, true},
                                                     {Step::Begin, {}, Step::AlreadyConnected, 1},
                                                     {Step::FinishOk, {}, Step::No, 1, true},
                                                     {Step::Begin, {2, 2}, Step::No, 2}}},
                                           GateCase{"FinishAfterAbandonRunsNothing",
                                                    {{Step::Begin, {1, 1}, Step::No, 1},
                                                     {Step::Abandon, {}, Step::No, 1},
                                                     {Step::FinishOk, {}, Step::No, 1, false}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gate, FinishWithoutAttemptSucceeds) {
  Gate gate;
  bool ran = false;
  EXPECT_TRUE(gate.Finish(nullptr, [&]() -> base::Status {
    ran = true;
    return {};
  }));
  EXPECT_FALSE(ran);
}

TEST(Gate, FinishWaitsForStarted) {
  Gate gate;
  auto a = *gate.Begin();
  auto finished = std::async(std::launch::async,
                             [&] { return gate.Finish(a, [] { return base::Status{}; }).has_value(); });
  EXPECT_EQ(finished.wait_for(100ms), std::future_status::timeout)
      << "Finish must wait for the start to unwind";
  a->Started();
  a->Started();  // idempotent
  EXPECT_TRUE(finished.get());
  EXPECT_FALSE(gate.Current(a));
}

TEST(Gate, ConcurrentFinishCleansOnce) {
  Gate gate;
  auto a = *gate.Begin();
  std::atomic<int> cleanups = 0, afters = 0;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::thread> finishers;
  for (int i = 0; i < 4; ++i) {
    finishers.emplace_back([&] {
      EXPECT_TRUE(gate.Finish(
          a,
          [&]() -> base::Status {
            ++cleanups;
            released.wait();  // hold the attempt's stop lock while others arrive
            return {};
          },
          [&] { ++afters; }));
    });
  }
  a->Started();
  std::this_thread::sleep_for(20ms);
  release.set_value();
  for (auto& t : finishers) t.join();
  EXPECT_EQ(cleanups.load(), 1);
  EXPECT_EQ(afters.load(), 1);
}

// Many begins, cancels and finishes at once: the invariants hold and the run is
// clean under ThreadSanitizer.
TEST(Gate, ConcurrentBeginCancelFinish) {
  Gate gate;
  std::atomic<int> begun = 0, cleaned = 0;
  std::atomic<int> inside = 0;
  std::atomic<bool> overlap = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        if (t % 4 == 3) {
          if (auto c = gate.Cancel()) {
            EXPECT_TRUE(c->Context().Done());
          }
          continue;
        }
        std::optional<Retry> retry;
        for (int round = 0; round < 2; ++round) {
          auto a = gate.Begin(retry);
          if (!a) {
            EXPECT_TRUE(a.error().Is(ErrAlreadyConnectedOrStopping()) || a.error().Is(base::ErrCanceled()));
            break;
          }
          ++begun;
          if (inside.fetch_add(1) != 0) overlap = true;
          retry = gate.RetryFor(*a);
          (*a)->Started();
          auto st = gate.Finish(*a, [&]() -> base::Status {
            inside.fetch_sub(1);  // still current here
            ++cleaned;
            return {};
          });
          EXPECT_TRUE(st);
          if (!retry) break;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(overlap.load()) << "two attempts were current at once";
  EXPECT_GT(begun.load(), 0);
  EXPECT_EQ(begun.load(), cleaned.load());
  EXPECT_TRUE(gate.Begin().has_value());
}

}  // namespace
}  // namespace korvane::lifecycle
