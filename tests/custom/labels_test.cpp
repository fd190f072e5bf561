#include <atomic>
#include <thread>

#include <QFontInfo>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/custom/fancy_label.hpp"
#include "gui/custom/font_label.hpp"
#include "support/log_capture.hpp"

namespace korvane::custom {
namespace {

TEST(FontLabel, InsetByTheInnerPaddingInItsOwnFont) {
  FontLabel label("Korvane", i18n::TextAlign::Trailing, "IRANYEKAN-BOLD");
  EXPECT_EQ(label.TextObj().color, QColor(230, 232, 236));
  EXPECT_EQ(label.TextObj().size, 14);
  EXPECT_EQ(QFontInfo(fontOf(label.TextObj())).weight(), QFont::Bold);
  const QSizeF text = minSizeOf(label.TextObj());
  EXPECT_EQ(label.MinSize(), QSize(std::ceil(text.width()) + 16, std::ceil(text.height()) + 16));
  label.resize(200, 60);
  label.show();
  EXPECT_EQ(label.TextObj().geom, QRectF(8, 8, 184, 44));

  const QSize before = label.MinSize();
  label.SetTextSize(20);
  EXPECT_GT(label.MinSize().height(), before.height());
}

TEST(FontLabel, MissingFontFallsBackToTheThemeFont) {
  testsupport::LogCapture log;
  FontLabel label("x", i18n::TextAlign::Leading, "IRANYEKAN-NOPE");
  EXPECT_TRUE(log.Contains("failed to load font IRANYEKAN-NOPE: font not found: IRANYEKAN-NOPE"));
  EXPECT_FALSE(label.TextObj().face);
  EXPECT_EQ(QFontInfo(fontOf(label.TextObj())).family(), "Vazirmatn");
}

TEST(FancyLabel, SettersFromAnyThreadApplyOnTheUIThread) {
  FancyLabel label("Remaining traffic", "0 GiB");
  std::thread([&] {
    label.SetText("12.5 GiB");
    label.SetTextColor(QColor(44, 230, 111));
    label.SetBGColor(QColor(1, 2, 3));
  }).join();
  EXPECT_EQ(label.TextObj().text, "0 GiB");
  QCoreApplication::processEvents();
  EXPECT_EQ(label.TextObj().text, "12.5 GiB");
  EXPECT_EQ(label.TextObj().color, QColor(44, 230, 111));
  EXPECT_EQ(label.Background().fill, QColor(1, 2, 3));
}

TEST(FancyLabel, LinesAreCentredBelowEachOther) {
  FancyLabel label("Remaining time", "29 days");
  QCoreApplication::processEvents();
  const qreal pad = ThemeSize("padding");
  const QSizeF title = minSizeOf(label.TitleObj());
  const QSizeF text = minSizeOf(label.TextObj());
  EXPECT_EQ(label.MinSize(), QSize(std::ceil(std::max(title.width(), text.width()) + 2 * pad),
                                   std::ceil(title.height() + text.height() + 3.5 * pad)));
  label.resize(240, 90);
  label.show();
  EXPECT_EQ(label.TitleObj().geom, QRectF(QPointF((240 - title.width()) / 2, pad), title));
  EXPECT_EQ(label.TextObj().geom,
            QRectF(QPointF((240 - text.width()) / 2, pad + title.height() + 1.5 * pad), text));
}

}  // namespace
}  // namespace korvane::custom
