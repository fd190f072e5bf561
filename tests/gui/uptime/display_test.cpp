/*
 * Checks the texts and colours made from a monitor's status code, response time and age. Each test
 * creates a LanguageScope before it formats anything, because the expected strings belong to one
 * language. Ages are built from a single clock reading that is also passed to formatAgo, so the
 * running clock can't shift a result.
 */
#include "gui/uptime/display.hpp"

#include <gtest/gtest.h>

#include "support/i18n_language.hpp"

namespace korvane::uptime {
namespace {

using namespace std::chrono_literals;
using testsupport::LanguageScope;

TEST(UptimeDisplay, BadgesAndResponseTexts) {
  LanguageScope en("en");
  const std::pair<int, std::string_view> badges[] = {{0, "Down"},        {1, "Up"},      {2, "Pending"},
                                                     {3, "Maintenance"}, {4, "Unknown"}, {-1, "Unknown"}};
  for (const auto& [code, text] : badges) EXPECT_EQ(uptimeStatus(code).text, text) << code;
  EXPECT_EQ(uptimeStatus(1).colour, (Rgba{26, 120, 64, 255}));
  EXPECT_EQ(uptimeStatus(7).colour, uptimeStatus(3).colour);

  // Zero and negative times give N/A, while 0.04 is above zero and so still prints as a number,
  // rounded to 0.0.
  EXPECT_EQ(formatResponse(123.45), "123.5 ms");
  EXPECT_EQ(formatResponse(0.04), "0.0 ms");
  EXPECT_EQ(formatResponse(0), "N/A");
  EXPECT_EQ(formatResponse(-3), "N/A");
}

TEST(UptimeDisplay, FormatAgoPicksTheUnitAndPluralForm) {
  LanguageScope en("en");
  const auto now = std::chrono::system_clock::now();
  const std::pair<std::chrono::seconds, std::string_view> cases[] = {
      {0s, "Updated 0 seconds ago"}, {1s, "Updated 1 second ago"},      {59s, "Updated 59 seconds ago"},
      {60s, "Updated 1 minute ago"}, {3599s, "Updated 59 minutes ago"}, {3600s, "Updated 1 hour ago"},
      {50h, "Updated 50 hours ago"}, {-5s, "Updated 0 seconds ago"},
  };
  // Units are cut, not rounded: 3599 s is 59 minutes. 50 h stays in hours, and a time 5 s in the
  // future counts as 0 seconds.
  for (const auto& [ago, want] : cases) EXPECT_EQ(formatAgo(now - ago, now), want) << ago.count();
}

TEST(UptimeDisplay, FormatAgoKeepsTheNumberLeftToRightInPersian) {
  LanguageScope fa("fa");
  const auto now = std::chrono::system_clock::now();
  EXPECT_NE(formatAgo(now - 12s, now)
                .find("\u2066"
                      "12\u2069"),
            std::string::npos)
      << formatAgo(now - 12s, now);
}

}  // namespace
}  // namespace korvane::uptime
