/*
 * Covers the profile logic that needs no network: the texts for remaining traffic, time and
 * account name, the state that decides what a failed refresh leads to, and the account's sign-in
 * generations. Times and errors are passed in directly, so no test waits or sends anything.
 */
#include "gui/app/profile.hpp"

#include <gtest/gtest.h>

#include "api/http_error.hpp"
#include "base/format.hpp"
#include "gui/app/account.hpp"
#include "support/i18n_language.hpp"

namespace korvane::app {
namespace {

using namespace std::chrono;
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// Both amounts are in bytes, TotalGB included. A total of 0 stands for no limit, whatever has been
// used.
api::ProfileData traffic(std::int64_t total, std::int64_t used) {
  api::ProfileData p;
  p.TotalGB = total;
  p.Traffic.Total = used;
  return p;
}

TEST(ProfileTextsTest, RemainingTraffic) {
  testsupport::LanguageScope en("en");
  EXPECT_EQ(remainingTrafficText(traffic(0, 5 * kGiB)), "Unlimited");
  EXPECT_EQ(remainingTrafficText(traffic(10 * kGiB, 6 * kGiB)), "4 GiB");
  // 10 - 7.5 leaves 2.5; in the next row 10 - 12 would be negative and is shown as 0.
  EXPECT_EQ(remainingTrafficText(traffic(10 * kGiB, 7 * kGiB + kGiB / 2)), "2.5 GiB");
  EXPECT_EQ(remainingTrafficText(traffic(10 * kGiB, 12 * kGiB)), "0 GiB");
  en.set("de");
  EXPECT_EQ(remainingTrafficText(traffic(0, 0)), "Unbegrenzt");
}

TEST(ProfileTextsTest, RemainingTime) {
  testsupport::LanguageScope en("en");
  auto now = system_clock::now();
  // ExpiryTime holds milliseconds since the epoch, so the cast drops any finer part of the time.
  auto at = [](system_clock::time_point t) {
    api::ProfileData p;
    p.ExpiryTime = duration_cast<milliseconds>(t.time_since_epoch()).count();
    return p;
  };
  EXPECT_EQ(remainingTimeText(at(now - hours(24)), now), "Expired");
  // 30 hours are one whole day and the other 6 hours are not shown. The extra minute in the next
  // row keeps the lost fraction of a millisecond from putting the expiry just under 5 hours.
  EXPECT_EQ(remainingTimeText(at(now + hours(30)), now), "1 day");
  EXPECT_EQ(remainingTimeText(at(now + hours(5) + minutes(1)), now), "5 hours");
}

TEST(ProfileTextsTest, TheAccountNameIsTheEmailElseTheSubscriptionId) {
  api::ProfileData p;
  EXPECT_EQ(profileDisplayName(p), "");
  p.SubID = "sub-1";
  EXPECT_EQ(profileDisplayName(p), "sub-1");
  p.Email = "a@example.test";
  EXPECT_EQ(profileDisplayName(p), "a@example.test");
}

TEST(ProfileRefreshTest, ARunOf404AnswersShowsOneDialog) {
  ProfileRefreshState state;
  // Wrapped on purpose: the status has to be recognised inside another error.
  auto notFound = base::Error::Wrap("get profile: %w", api::MakeHTTPError(404, "gone"));
  EXPECT_EQ(state.OnFailure(notFound), RefreshFailure::NotFound);
  EXPECT_EQ(state.OnFailure(notFound), RefreshFailure::LogOnly);
  // Another failure in between does not end the run.
  EXPECT_EQ(state.OnFailure(api::MakeHTTPError(500, "")), RefreshFailure::LogOnly);
  // Still the same run after the 500, so no second dialog; only OnSuccess makes the next 404 count
  // as new.
  EXPECT_EQ(state.OnFailure(notFound), RefreshFailure::LogOnly);
  state.OnSuccess();
  EXPECT_EQ(state.OnFailure(notFound), RefreshFailure::NotFound);

  EXPECT_EQ(state.OnFailure(api::MakeHTTPError(401, "")), RefreshFailure::SessionExpired);
  EXPECT_EQ(state.OnFailure(base::Error("context deadline exceeded")), RefreshFailure::LogOnly);
}

TEST(ProfileRefreshTest, OneRefreshInFlight) {
  ProfileRefreshState state;
  ASSERT_TRUE(state.TryBegin());
  EXPECT_FALSE(state.TryBegin());
  state.End();
  EXPECT_TRUE(state.TryBegin());
}

TEST(AccountTest, AnAnswerForAnEarlierSignInIsRecognisedAsStale) {
  Account account;
  account.SetToken("token-1");
  account.SetAccountUsername("alice");
  // A snapshot of token and generation, as a request would take before it is sent; IsCurrent later
  // tells whether its answer still belongs to the signed-in account.
  Account::Session first = account.Current();
  EXPECT_EQ(first.token, "token-1");
  EXPECT_TRUE(account.IsCurrent(first.generation));
  account.SetToken("token-1");  // the same token again changes nothing
  EXPECT_TRUE(account.IsCurrent(first.generation));

  account.Clear();  // log-out
  EXPECT_FALSE(account.IsCurrent(first.generation));
  EXPECT_EQ(account.AccountUsername(), "");
  // The token equals the one in the snapshot, so comparing tokens would accept the old answer; the
  // generation tells the two sign-ins apart.
  account.SetToken("token-1");  // signed in again, even with the same token
  EXPECT_FALSE(account.IsCurrent(first.generation));
  Account::Session second = account.Current();
  account.SetToken("token-2");
  // Replacing the token without a log-out in between also starts a new generation.
  EXPECT_FALSE(account.IsCurrent(second.generation));
  EXPECT_TRUE(account.IsCurrent(account.Current().generation));
}

}  // namespace
}  // namespace korvane::app
