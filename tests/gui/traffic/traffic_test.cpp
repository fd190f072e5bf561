/*
 * Checks the byte formatter, the chart geometry and the JSON reading on fixed inputs, without a
 * window or a connection. The chart tests push samples and have Layout turn them into line
 * segments, where y grows downwards: 0 is the top edge and the height is the bottom one. The JSON
 * tests first find where the first complete value ends and then parse just that part.
 */
#include <gtest/gtest.h>

#include "gui/traffic/chart.hpp"
#include "gui/traffic/format.hpp"
#include "gui/traffic/stats_json.hpp"

namespace korvane::traffic {
namespace {

// The unit follows from the raw count, not from the rounded text: 1048575 / 1024 is 1023.999,
// which prints as "1024.0 KB" and does not move up to MB. Beyond GB the number just grows, and a
// negative count stays in bytes.
TEST(FormatBytes, StepsBy1024OnTheUnroundedQuotient) {
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},
      {1073741824, "1.00 GB"},
      {5497558138880, "5120.00 GB"},
      {-5, "-5 B"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(formatBytes(n), want) << n;
}

// With skipLastPoint 1 the end of the last segment goes unchecked, as i + 1 < size fails only
// there; with 0 every point is checked.
void expectAllOnBottom(const std::array<ChartLine, kChartSegments>& lines, float h,
                       std::size_t skipLastPoint) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_FLOAT_EQ(lines[i].from.y, h) << i;
    if (i + skipLastPoint < lines.size()) {
      EXPECT_FLOAT_EQ(lines[i].to.y, h) << i;
    }
  }
}

TEST(ChartGeometry, FirstPushPutsOnlyTheNewUploadOnTheTopEdge) {
  ChartSamples samples;
  samples.Push(1000, 0);
  ChartGeometry g;
  g.Layout(samples, 280, 100);

  // The scale is the largest sample, so 1000 lands at 100 - 1000 / 1000 * 100 = 0, the top edge.
  EXPECT_EQ(g.scale, 1000);
  EXPECT_FLOAT_EQ(g.up.back().to.y, 0);
  EXPECT_FLOAT_EQ(g.up.back().to.x, 280);
  expectAllOnBottom(g.up, 100, 1);
  expectAllOnBottom(g.down, 100, 0);
  // Neighbouring segments join, evenly spaced from edge to edge.
  EXPECT_FLOAT_EQ(g.down.front().from.x, 0);
  for (std::size_t i = 1; i < kChartSegments; ++i) EXPECT_FLOAT_EQ(g.down[i].from.x, g.down[i - 1].to.x);
  // 60 samples are joined by 59 segments, so each is 280 / 59, about 4.75, wide.
  EXPECT_NEAR(g.down[1].from.x, 280.0 / 59, 1e-4);
}

TEST(ChartGeometry, AllZerosUseScaleOneOnTheBottomEdgeAndResetFlattens) {
  ChartSamples samples;
  ChartGeometry g;
  g.Layout(samples, 100, 140);
  EXPECT_EQ(g.scale, 1);
  expectAllOnBottom(g.up, 140, 0);
  expectAllOnBottom(g.down, 140, 0);

  // 61 pushes into 60 places drop the pair for i = 0, leaving uploads 1 to 60 and downloads 2 to
  // 120.
  for (int i = 0; i < 61; ++i) samples.Push(i, 2 * i);
  EXPECT_EQ(samples.Up().front(), 1);  // the first sample fell out
  EXPECT_EQ(samples.Down().back(), 120);
  g.Layout(samples, 100, 140);
  EXPECT_EQ(g.scale, 120);  // one scale for both series
  EXPECT_FLOAT_EQ(g.down.back().to.y, 0);
  // 140 - 60 / 120 * 140 = 70: the upload is measured against the larger download peak.
  EXPECT_FLOAT_EQ(g.up.back().to.y, 70);

  samples.Reset();
  g.Layout(samples, 100, 140);
  EXPECT_EQ(g.scale, 1);
  expectAllOnBottom(g.up, 140, 0);
}

// Entries 0 to 5 are the vertical lines and 6 to 11 the horizontal ones. Six lines leave five
// gaps, so grid[8] lies at 2 * 100 / 5 = 40.
TEST(ChartGeometry, GridCarriesLinesOnBothEdges) {
  ChartGeometry g;
  g.Layout(ChartSamples{}, 280, 100);
  EXPECT_FLOAT_EQ(g.grid[0].from.x, 0);
  EXPECT_FLOAT_EQ(g.grid[5].from.x, 280);
  EXPECT_FLOAT_EQ(g.grid[5].to.y, 100);
  EXPECT_FLOAT_EQ(g.grid[6].from.y, 0);
  EXPECT_FLOAT_EQ(g.grid[8].from.y, 40);
  EXPECT_FLOAT_EQ(g.grid[11].to.x, 280);
}

TEST(StatsJSON, TakesTheFirstValueOfAStreamThatGoesOn) {
  const std::string_view stream = "{\"up\":12,\"down\":3400,\"note\":\"}{\\\"\"}\n{\"up\":1,";
  // There are two layers: the outer result fails on text that cannot be JSON, the inner optional
  // is empty while the value is unfinished. The braces and the escaped quote inside the note must
  // not count as structure.
  auto n = firstJSONValueLength(stream);
  ASSERT_TRUE(n && *n);
  auto rates = parseTrafficResp(stream.substr(0, **n));
  ASSERT_TRUE(rates) << rates.error().Message();
  EXPECT_EQ(rates->up, 12);
  EXPECT_EQ(rates->down, 3400);

  // Incomplete: the reader waits for more.
  for (std::string_view partial : {"  {\"up\":1", " \n", "[{\"a\":\"]\"}"}) {
    // In the last case the ] is part of a string, so the array is still open.
    auto more = firstJSONValueLength(partial);
    ASSERT_TRUE(more) << partial;
    EXPECT_FALSE(more->has_value()) << partial;
  }
  EXPECT_FALSE(firstJSONValueLength("HTTP/1.1 401"));
}

TEST(StatsJSON, FindsTheSameEndHoweverTheBodyArrives) {
  const std::string stream = " {\"up\":1,\"s\":\"a\\\\\\\"}\",\"down\":[2]}{\"up\":3}";
  // One past the first value's closing brace, with the leading space counted. The brace inside the
  // string is followed by a quote, so the search does not stop there.
  const std::size_t want = stream.find("}{") + 1;
  auto whole = firstJSONValueLength(stream);
  ASSERT_TRUE(whole);
  ASSERT_EQ(*whole, std::optional<std::size_t>(want));
  for (std::size_t step = 1; step <= 7; ++step) {
    // One scanner is used for the whole body, and each call gets everything received so far, not
    // just the new bytes.
    FirstJSONValue scanner;
    std::optional<std::size_t> end;
    // The 8 bytes after the first value let every step up to 7 land on a size at or past its end
    // before the loop runs out.
    for (std::size_t size = 0; !end && size <= stream.size();
         size = std::min(size + step, stream.size() + 1)) {
      auto got = scanner.Scan(std::string_view(stream).substr(0, size));
      ASSERT_TRUE(got);
      end = *got;
    }
    EXPECT_EQ(end, want) << step;
  }
}

TEST(StatsJSON, ReadsTotalsAndRejectsWrongTypes) {
  auto totals = parseConnectionsResp(
      R"({"downloadTotal":5368709120,"uploadTotal":42,"connections":[{"id":"x","upload":1}],"memory":7})");
  ASSERT_TRUE(totals) << totals.error().Message();
  // 5 * 2^30 does not fit in 32 bits, so this also checks the width of the field.
  EXPECT_EQ(totals->downloadTotal, 5368709120);
  EXPECT_EQ(totals->uploadTotal, 42);

  EXPECT_FALSE(parseTrafficResp(R"({"up":"12","down":0})"));
  EXPECT_FALSE(parseTrafficResp(R"({"up":1.5})"));
  EXPECT_FALSE(parseConnectionsResp("[1,2]"));
  EXPECT_FALSE(parseTrafficResp("{\"up\":1]"));
}

}  // namespace
}  // namespace korvane::traffic
