/*
 * Checks the start-up decision by itself, from whether a token is stored and how the profile
 * request failed, if it did.
 */
#include "gui/app/startup.hpp"

#include <gtest/gtest.h>

#include "api/http_error.hpp"
#include "base/format.hpp"

namespace korvane::app {
namespace {

TEST(StartupDecisionTest, OnlyARefusalDeletesTheToken) {
  EXPECT_EQ(decideStartup(false, std::nullopt), StartupAction::RestoreWithoutToken);
  EXPECT_EQ(decideStartup(true, std::nullopt), StartupAction::ShowDashboard);
  // The 403 must still be recognised inside the wrapping error.
  EXPECT_EQ(decideStartup(true, base::Error::Wrap("get profile: %w", api::MakeHTTPError(403, ""))),
            StartupAction::RestoreWithoutTokenAfterRefusal);
  EXPECT_EQ(decideStartup(true, base::ErrDeadlineExceeded()), StartupAction::RestoreWithToken);
}

}  // namespace
}  // namespace korvane::app
