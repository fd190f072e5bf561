/*
 * Feeds metrics text to parseUptimeMetrics and compares the entries it returns, then checks the
 * label lookup of parseLabel by itself. Lines about the same monitor are merged by name into one
 * entry, and the entries come out sorted. A line that can't be used is skipped without an error,
 * whereas a line over the length limit fails the whole parse.
 */
#include "gui/uptime/metrics.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane::uptime {
namespace {

// The expected entry. A monitor without a status line has status 0, one without a response line
// has response 0, and a status that is not a number gives -1.
struct Want {
  std::string name;
  int status;
  double response;
};

TEST(ParseUptimeMetrics, ReadsMonitorLines) {
  struct Case {
    std::string_view what;
    std::string body;
    std::vector<Want> want;
  };
  // Names sort by byte value, so A (65) and B (66) come before a (97). A status of 1.9 is cut to
  // 1, not rounded to 2.
  const Case cases[] = {
      {"status and response among other labels",
       "# HELP monitor_status Monitor status\n"
       "# TYPE monitor_status gauge\n"
       "monitor_status{monitor_type=\"http\",monitor_name=\"A\",monitor_url=\"https://a/\"} 1\n"
       "monitor_response_time{monitor_name=\"A\",monitor_port=\"null\"} 123.45\n",
       {{"A", 1, 123.45}}},
      {"only a response time: down", "  monitor_response_time{monitor_name=\"B\"} 80\r\n", {{"B", 0, 80}}},
      {"integer part of the status", "monitor_status{monitor_name=\"A\"} 1.9\n", {{"A", 1, 0}}},
      {"negative status", "monitor_status{monitor_name=\"A\"} -1\n", {{"A", -1, 0}}},
      {"NaN status is unknown", "monitor_status{monitor_name=\"A\"} NaN\n", {{"A", -1, 0}}},
      {"byte order, exact names",
       "monitor_status{monitor_name=\"B\"} 1\nmonitor_status{monitor_name=\"a\"} 2\n"
       "monitor_status{monitor_name=\"A\"} 3\n",
       {{"A", 3, 0}, {"B", 1, 0}, {"a", 2, 0}}},
      {"later line wins",
       "monitor_status{monitor_name=\"A\"} 0\nmonitor_status{monitor_name=\"A\"} 2\n",
       {{"A", 2, 0}}},
      {"plus sign, no line feed at the end",
       "monitor_response_time{monitor_name=\"A\"} +5e1",
       {{"A", 0, 50}}},
      {"skipped lines",
       "monitor_status{monitor_name=\"\"} 1\n"    // empty name
       "monitor_status{monitor_name=\"X\"} up\n"  // no number
       "monitor_status monitor_name=\"X\" 1\n"    // no braces
       "monitor_status}monitor_name=\"X\"{ 1\n"   // braces the wrong way round
       "monitor_status{name=\"X\"} 1\n"           // no monitor_name label
       "monitor_cert_days_remaining{monitor_name=\"X\"} 30\n"
       "process_cpu_seconds_total 1.5\n",
       {}},
      {"no monitor lines", "# HELP up\nup 1\n\n", {}},
      {"empty body", "", {}},
  };
  for (const auto& c : cases) {
    auto got = parseUptimeMetrics(c.body);
    ASSERT_TRUE(got) << c.what << ": " << got.error().Message();
    // Stops the test on a wrong size, since the loop below indexes got by the length of want.
    ASSERT_EQ(got->size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*got)[i].Name, c.want[i].name) << c.what;
      EXPECT_EQ((*got)[i].Status, c.want[i].status) << c.what;
      EXPECT_DOUBLE_EQ((*got)[i].ResponseMs, c.want[i].response) << c.what;
    }
  }
}

TEST(ParseUptimeMetrics, ALineOver64KiBFailsTheRead) {
  const std::string good = "monitor_status{monitor_name=\"A\"} 1\n";
  // The two characters of the comment mark plus kMaxMetricLine - 2 make a line of exactly the
  // limit; tooLong is one byte more. The limit therefore covers comment lines too, and the line
  // feed is not counted.
  const std::string fits = "# " + std::string(kMaxMetricLine - 2, 'x');
  const std::string tooLong = fits + "x";
  ASSERT_TRUE(parseUptimeMetrics(good + fits + "\n" + good));
  ASSERT_TRUE(parseUptimeMetrics(good + fits));
  // A good line before the long one doesn't save the result, and the last line is measured even
  // without a line feed.
  for (const std::string& body : {good + tooLong + "\n" + good, good + tooLong}) {
    auto got = parseUptimeMetrics(body);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Is(ErrMetricLineTooLong()));
  }
}

TEST(ParseLabel, TakesTheTextUpToTheNextQuote) {
  // Backslash escapes are not decoded: the value ends at the escaped quote and keeps the backslash
  // before it.
  EXPECT_EQ(parseLabel(R"(a="1",monitor_name="Web \"EU",b="2")", "monitor_name"), R"(Web \)");
  // The name is found as plain text, so the tail of old_monitor_name matches first and yields X. A
  // value with no closing or no opening quote gives an empty string.
  EXPECT_EQ(parseLabel(R"(old_monitor_name="X",monitor_name="Y")", "monitor_name"), "X");
  EXPECT_EQ(parseLabel(R"(monitor_name="open)", "monitor_name"), "");
  EXPECT_EQ(parseLabel(R"(monitor_name=X)", "monitor_name"), "");
}

}  // namespace
}  // namespace korvane::uptime
