/*
 * Shows the real panel at its fixed size, feeds it figures and reads back the label texts, the
 * chart's geometry, its grabbed pixels and the positions of the cells. Layout and painting depend
 * on Qt events, so the tests call settle after showing or retranslating the panel and before they
 * measure it. Positions are compared in the panel's own coordinates, which lets one check serve
 * both reading directions.
 */
#include "gui/traffic_panel/traffic_panel.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include "gui/custom/font_label.hpp"
#include "support/i18n_language.hpp"

namespace korvane::trafficpanel {
namespace {

// Handling one event can post others, such as layout requests, so a single pass may leave work
// behind.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The left edge of widget in root's coordinates.
int left(const QWidget* widget, const QWidget* root) { return widget->mapTo(root, QPoint(0, 0)).x(); }
// One past the last pixel, unlike QRect::right(), so two widgets that end at the same edge compare
// equal.
int right(const QWidget* widget, const QWidget* root) { return left(widget, root) + widget->width(); }

// lang comes before panel, so the language is set when the panel builds its texts and the scope
// outlasts the panel.
struct Shown {
  explicit Shown(std::string_view language = "en") : lang(language) {
    panel.resize(kPanelBoxSize);
    panel.show();
    settle();
  }
  testsupport::LanguageScope lang;
  TrafficPanel panel;
};

TEST(TrafficPanel, TotalsShowFormattedBytesAndResetToZero) {
  struct Case {
    std::int64_t upload, download;
    const char* upText;
    const char* downText;
  };
  const std::vector<Case> cases{
      {0, 1023, "0 B", "1023 B"},
      {1024, 1048575, "1.0 KB", "1024.0 KB"},
      {1048576, std::int64_t{1} << 30, "1.00 MB", "1.00 GB"},
      {-5, 5LL << 30, "-5 B", "5.00 GB"},
  };
  Shown shown;
  EXPECT_EQ(shown.panel.UploadTotal()->text(), "0 B");
  EXPECT_EQ(shown.panel.DownloadTotal()->text(), "0 B");
  // One panel serves all the cases, so each Update must replace the texts of the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upText);
    shown.panel.Update({.Up = 10, .Down = 20, .UploadTotal = c.upload, .DownloadTotal = c.download});
    EXPECT_EQ(shown.panel.UploadTotal()->text(), c.upText);
    EXPECT_EQ(shown.panel.DownloadTotal()->text(), c.downText);
  }
  // Update hands the rates to the chart as well as the totals to the labels.
  EXPECT_EQ(shown.panel.Chart()->Samples().Up().back(), 10);
  EXPECT_EQ(shown.panel.Chart()->Samples().Down().back(), 20);

  shown.panel.Reset();
  EXPECT_EQ(shown.panel.UploadTotal()->text(), "0 B");
  EXPECT_EQ(shown.panel.DownloadTotal()->text(), "0 B");
  for (double v : shown.panel.Chart()->Samples().Up()) EXPECT_EQ(v, 0);
  for (double v : shown.panel.Chart()->Samples().Down()) EXPECT_EQ(v, 0);
}

// Every point of both series on the bottom edge, but for the last upload
// point when lastUpOnTop.
void expectOnBottom(const traffic::ChartGeometry& g, float h, bool lastUpOnTop) {
  for (std::size_t i = 0; i < traffic::kChartSegments; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(g.down[i].from.y, h);
    EXPECT_FLOAT_EQ(g.down[i].to.y, h);
    EXPECT_FLOAT_EQ(g.up[i].from.y, h);
    // Only the end of the very last upload segment may leave the bottom edge; its start is still
    // checked.
    if (i + 1 < traffic::kChartSegments || !lastUpOnTop) {
      EXPECT_FLOAT_EQ(g.up[i].to.y, h);
    }
  }
}

// The colour at (x, y) is mostly green (upload) or red (download).
bool greenAt(const QImage& image, int x, int y) {
  // Green must lead red by more than 40, so white, grey and the red download line do not pass.
  const QColor c = image.pixelColor(x, y);
  return c.green() > 120 && c.green() > c.red() + 40;
}

TEST(TrafficChart, FirstPushAndFlatChartThroughTheWidget) {
  Shown shown;
  TrafficChart* chart = shown.panel.Chart();
  // The pixel positions below are worked out from kChartBoxSize, so another size would make them
  // meaningless.
  ASSERT_EQ(chart->size(), kChartBoxSize);
  const float w = static_cast<float>(kChartBoxSize.width());
  const float h = static_cast<float>(kChartBoxSize.height());

  // All zeros: scale 1, both series along the bottom edge.
  EXPECT_EQ(chart->Geometry().scale, 1);
  expectOnBottom(chart->Geometry(), h, false);
  QImage flat = chart->grab().toImage();
  // Both lines lie on the same row here, so a green pixel means that upload was painted last.
  EXPECT_TRUE(greenAt(flat, kChartBoxSize.width() / 2, kChartBoxSize.height() - 1))
      << "upload is drawn over download on the bottom edge";

  chart->Push(1000, 0);
  const traffic::ChartGeometry& g = chart->Geometry();
  EXPECT_EQ(g.scale, 1000);
  EXPECT_FLOAT_EQ(g.up.back().to.x, w);
  EXPECT_FLOAT_EQ(g.up.back().to.y, 0) << "the last upload point is on the top edge";
  expectOnBottom(g, h, true);
  // Grid: both edges carry a line.
  EXPECT_FLOAT_EQ(g.grid[0].from.x, 0);
  EXPECT_FLOAT_EQ(g.grid[5].from.x, w);
  EXPECT_FLOAT_EQ(g.grid[11].from.y, h);

  // The drawing follows the points: the last segment climbs to the top right.
  settle();
  const QImage pushed = chart->grab().toImage();
  const int x = kChartBoxSize.width() - 3;
  // The last segment runs from the bottom edge up to the top right corner, so the height at x
  // follows from the share of the segment already covered. On a 280 by 100 chart it starts near
  // 275.25; at x = 277 it has covered 1.75 of 4.75, about 37 percent, which gives y = 63.
  const int y = static_cast<int>(h - (w - 3 - g.up.back().from.x) / (w - g.up.back().from.x) * h);
  bool found = false;
  // The line's width and smoothing can move its pixels by a few rows, so 6 rows either way are
  // searched, kept within rows 0 to 99.
  for (int dy = -6; dy <= 6 && !found; ++dy) found = greenAt(pushed, x, std::clamp(y + dy, 0, 99));
  EXPECT_TRUE(found) << "no upload line near (" << x << ", " << y << ")";
  // The rest of the upload line is still at the bottom, so nothing green may show near the top in
  // the middle.
  EXPECT_FALSE(greenAt(pushed, kChartBoxSize.width() / 2, 5));
}

TEST(TrafficPanel, CellsMirrorForPersianAndArabic) {
  for (std::string_view language : {"en", "fa", "ar", "zh"}) {
    SCOPED_TRACE(std::string(language));
    const bool rtl = language == "fa" || language == "ar";
    Shown shown(language);
    const TrafficPanel& p = shown.panel;
    EXPECT_EQ(left(p.UploadCell(), &p) < left(p.DownloadCell(), &p), !rtl) << "upload first in reading order";
    for (auto [cell, value, caption] :
         {std::tuple<QWidget*, QWidget*, QWidget*>{p.UploadCell(), p.UploadTotal(), p.UploadCaption()},
          {p.DownloadCell(), p.DownloadTotal(), p.DownloadCaption()}}) {
      // The value stays left of its caption in both directions; only the order of the cells and
      // the side that the spacer takes change.
      EXPECT_LT(left(value, &p), left(caption, &p));
      if (rtl) {
        EXPECT_EQ(right(caption, &p), right(cell, &p)) << "right-to-left rows begin with the spacer";
      } else {
        EXPECT_EQ(left(value, &p), left(cell, &p));
      }
    }
    EXPECT_EQ(p.UploadCaption()->Text().toStdString(), i18n::Tr("ui.upVolume"));
  }
}

TEST(TrafficPanel, RetranslateMirrorsInPlace) {
  Shown shown("en");
  TrafficPanel& p = shown.panel;
  QWidget* upCell = p.UploadCell();
  shown.lang.set("fa");
  p.RetranslateUi();
  settle();
  // The same widget must still be there: retranslating moves the cells and does not rebuild them,
  // so pointers to them stay good.
  EXPECT_EQ(p.UploadCell(), upCell);
  EXPECT_GT(left(p.UploadCell(), &p), left(p.DownloadCell(), &p));
  EXPECT_EQ(p.DownloadCaption()->Text().toStdString(), i18n::Tr("ui.downVolume"));
  // Going back must undo the mirroring too, not just apply it once.
  shown.lang.set("en");
  p.RetranslateUi();
  settle();
  EXPECT_LT(left(p.UploadCell(), &p), left(p.DownloadCell(), &p));
}

}  // namespace
}  // namespace korvane::trafficpanel
