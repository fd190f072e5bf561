/*
 * Runs the profile refresher against the development service on loopback, with faults set there to
 * produce error statuses and slow answers. Requests go out in the background and results come back
 * through handlers, so each test pumps the event loop until a handler, a log line or the service's
 * request list shows the awaited step. A short extra pump then gives an unwanted second result
 * time to arrive.
 */
#include "gui/app/profile_refresher.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/dev_service.hpp"
#include "app/pump.hpp"
#include "support/log_capture.hpp"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;
using testing::kAliceToken;
using testing::pumpFor;
using testing::pumpUntil;
using testing::status;

class ProfileRefresherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, which would otherwise use a server
    // that never started.
    ASSERT_TRUE(service_.Up());
    account_.SetToken(kAliceToken);
  }

  // The handlers write plain members without a lock, which relies on their running on the thread
  // that pumps. A period of 1h leaves only the immediate refresh within a test; the short periods
  // are for tests that need repeated ones.
  std::unique_ptr<ProfileRefresher> make(std::chrono::milliseconds period) {
    ProfileRefresher::Handlers h;
    h.profile = [this](const api::ProfileResponse& r) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread_);
      profiles_.push_back(r);
    };
    h.sessionExpired = [this] { ++expired_; };
    h.notFound = [this] { ++notFound_; };
    return std::make_unique<ProfileRefresher>([this] { return service_.NewClient(); }, account_, h, period);
  }
  std::size_t profileRequests() {
    std::size_t n = 0;
    for (const auto& r : service_->Requests()) n += r.Path == "/api/v1/profile" ? 1 : 0;
    return n;
  }

  testing::DevService service_;
  Account account_;
  std::thread::id mainThread_ = std::this_thread::get_id();
  std::vector<api::ProfileResponse> profiles_;
  int expired_ = 0;
  int notFound_ = 0;
};

TEST_F(ProfileRefresherTest, TheFirstRefreshRunsAtOnceAndReachesTheUIThread) {
  auto refresher = make(1h);
  refresher->Start();
  ASSERT_TRUE(pumpUntil([&] { return !profiles_.empty(); }));
  EXPECT_EQ(profiles_[0].Data.Links.size(), 2u);
  EXPECT_EQ(profiles_[0].Data.Profile.Email, "alice@example.test");
  EXPECT_EQ(expired_ + notFound_, 0);
}

TEST_F(ProfileRefresherTest, ARunOf404AnswersShowsItsDialogOnceAndASuccessEndsTheRun) {
  service_->SetFault("/api/v1/profile", status(404));
  auto refresher = make(50ms);
  refresher->Start();
  // Four requests answered with 404 must produce one notification between them.
  ASSERT_TRUE(pumpUntil([&] { return profileRequests() >= 4; }));
  pumpFor(100ms);
  EXPECT_EQ(notFound_, 1);

  // The success in the middle is what allows a second notification: the next 404 starts a new run
  // and brings the count to 2.
  service_->ClearFaults();
  ASSERT_TRUE(pumpUntil([&] { return !profiles_.empty(); }));
  service_->SetFault("/api/v1/profile", status(404));
  ASSERT_TRUE(pumpUntil([&] { return notFound_ == 2; }));
  refresher->Stop();
  EXPECT_EQ(expired_, 0);
}

TEST_F(ProfileRefresherTest, A401EndsTheSession) {
  service_->SetFault("/api/v1/profile", status(401));
  auto refresher = make(1h);
  refresher->Start();
  ASSERT_TRUE(pumpUntil([&] { return expired_ == 1; }));
  EXPECT_TRUE(profiles_.empty());
}

TEST_F(ProfileRefresherTest, AnAnswerForAnAccountThatSignedOutMeanwhileIsDropped) {
  testsupport::LogCapture log;
  devservice::Fault slow;
  slow.Delay = 500ms;
  service_->SetFault("/api/v1/profile", slow);
  auto refresher = make(1h);
  refresher->Start();
  // The log line shows that the refresh has begun with alice's token; changing the account earlier
  // would let it start under the new one.
  ASSERT_TRUE(pumpUntil([&] { return log.Contains("refreshing profile"); }));
  account_.Clear();
  account_.SetToken("token-of-the-next-sign-in");
  // The refresh still logs its success, and only the delivery to the handler is left out, so this
  // line marks the moment after which a profile could arrive.
  ASSERT_TRUE(pumpUntil([&] { return log.Contains("profile refreshed"); }));
  pumpFor(100ms);
  EXPECT_TRUE(profiles_.empty());
}

TEST_F(ProfileRefresherTest, ARestartWhileARequestIsInFlightSendsNoSecondOne) {
  testsupport::LogCapture log;
  devservice::Fault slow;
  slow.Delay = 500ms;
  service_->SetFault("/api/v1/profile", slow);
  auto refresher = make(1h);
  refresher->Start();
  ASSERT_TRUE(pumpUntil([&] { return log.Contains("refreshing profile"); }));
  refresher->Start();  // its own immediate refresh meets the one in flight
  // A failure ends the wait too, so that the counts below are checked either way.
  ASSERT_TRUE(pumpUntil([&] { return profiles_.size() == 1 || log.Contains("refresh profile failed"); }));
  pumpFor(100ms);
  EXPECT_EQ(log.Count("refreshing profile"), 1u);
  EXPECT_EQ(profileRequests(), 1u);
}

TEST_F(ProfileRefresherTest, StopCancelsTheRequestInFlight) {
  testsupport::LogCapture log;
  devservice::Fault slow;
  slow.Delay = 5s;
  service_->SetFault("/api/v1/profile", slow);
  auto refresher = make(1h);
  refresher->Start();
  ASSERT_TRUE(pumpUntil([&] { return log.Contains("refreshing profile"); }));
  auto stopped = std::chrono::steady_clock::now();
  refresher->Stop();
  // Both texts must be in the same line, so a failure for another reason does not pass as a
  // cancellation.
  auto cancelled = [&] {
    for (const auto& line : log.Lines()) {
      if (line.find("refresh profile failed") != std::string::npos &&
          line.find("context canceled") != std::string::npos)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(pumpUntil(cancelled));
  // The answer is held back for 5 s, so a failure within 4 s comes from Stop and not from the
  // service replying.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 4s);  // anti-hang bound, well under the delay
  pumpFor(100ms);
  EXPECT_TRUE(profiles_.empty());
}

TEST_F(ProfileRefresherTest, NothingIsAskedWithoutAToken) {
  account_.Clear();
  // At 20 ms, the 200 ms pump leaves room for about ten refreshes, each of which must notice the
  // missing token.
  auto refresher = make(20ms);
  refresher->Start();
  pumpFor(200ms);
  refresher.reset();
  EXPECT_EQ(profileRequests(), 0u);
}

}  // namespace
}  // namespace korvane::app
