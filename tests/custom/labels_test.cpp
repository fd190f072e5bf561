/*
 * Checks the text widgets: their fonts, padding and minimum sizes, setters called from other
 * threads, and where numbers and units land on screen in different languages. The direction tests
 * don't compare strings alone; they lay the text out and compare glyph positions through glyphsOf.
 * Language matters when a text is formatted as well as when it is drawn, so a LanguageScope is
 * opened first and stays in place for the whole check.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QFontInfo>
#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "gui/custom/fancy_label.hpp"
#include "gui/custom/font_label.hpp"
#include "gui/custom/toggle_pill.hpp"
#include "support/i18n_language.hpp"
#include "support/log_capture.hpp"

namespace korvane::custom {
namespace {

using namespace std::chrono_literals;

// Where the glyphs of part (its first occurrence in the text) land on screen.
QRectF glyphsOf(const TextObject& t, const QString& part) {
  // -1 when the part is missing, which the next line reports as a failure.
  const int from = t.text.indexOf(part);
  EXPECT_GE(from, 0) << part.toStdString() << " in " << t.text.toStdString();
  QRectF box;
  for (const QGlyphRun& run : layoutOf(t)->glyphRuns(from, static_cast<int>(part.size()))) {
    // Unites the runs, as one part may be split over several; with no glyphs the box stays empty,
    // which the number and unit test checks for.
    box |= run.boundingRect();
  }
  return box;
}

TEST(FontLabel, InsetByTheInnerPaddingInItsOwnFont) {
  FontLabel label("Korvane", i18n::TextAlign::Trailing, "IRANYEKAN-BOLD");
  EXPECT_EQ(label.TextObj().color, QColor(230, 232, 236));
  EXPECT_EQ(label.TextObj().size, 14);
  EXPECT_EQ(QFontInfo(fontOf(label.TextObj())).weight(), QFont::Bold);
  const QSizeF text = minSizeOf(label.TextObj());
  // Inner padding of 8 on each side adds 16 to the rounded-up text; at 200 x 60 that leaves the
  // 184 x 44 checked below.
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
  // The label keeps no face of its own after the failed load, so fontOf falls back to the theme's
  // family.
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
  // The thread has finished, yet the old text stands: the setters only queued their changes, and
  // nothing applies them until events are processed.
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

// The stored Persian forms are written in drawing order (" روز %d ": the word
// left, the number right), Arabic ones as isolated right-to-left runs; both
// read number then unit from the right. English reads from the left.
TEST(TextDirection, NumbersAndUnitsLandWhereTheirLanguageReadsThem) {
  struct Case {
    const char* lang;
    // A function rather than a finished string, because the formatting has to run after the case's
    // language is set.
    std::function<std::string()> value;
    QString number;
    QString unit;
    bool numberOnTheRight;
  };
  // The durations also fix the rounding: 47 h 59 min counts as 1 full day, and 30 s is raised to 1
  // minute.
  const Case cases[] = {
      {"fa", [] { return i18n::FormatGiB(12.5); }, "12.5", "گیگابایت", true},
      {"fa", [] { return i18n::FormatDuration(47h + 59min); }, "1", "روز", true},
      {"fa", [] { return i18n::FormatDuration(5h); }, "5", "ساعت", true},
      {"fa", [] { return i18n::FormatDuration(30s); }, "1", "دقیقه", true},
      {"ar", [] { return i18n::FormatGiB(12.5); }, "12.5", "غيغابايت", true},
      {"ar", [] { return i18n::FormatDuration(24h * 3); }, "3", "أيام", true},
      {"en", [] { return i18n::FormatGiB(12.5); }, "12.5", "GiB", false},
      {"en", [] { return i18n::FormatDuration(5h); }, "5", "hours", false},
  };
  for (const auto& c : cases) {
    testsupport::LanguageScope lang(c.lang);
    const QString value = QString::fromStdString(c.value());
    SCOPED_TRACE(std::string(c.lang) + " " + value.toStdString());
    FancyLabel label(QString::fromStdString(i18n::Tr("ui.remainingTraffic")), value);
    label.resize(200, 90);
    QCoreApplication::processEvents();
    // The label keeps the string unchanged; only the layout decides where its parts go.
    ASSERT_EQ(label.TextObj().text, value);
    const QRectF number = glyphsOf(label.TextObj(), c.number);
    const QRectF unit = glyphsOf(label.TextObj(), c.unit);
    // An empty box would have edges at 0 and could satisfy the comparison below without anything
    // being drawn.
    ASSERT_FALSE(number.isEmpty());
    ASSERT_FALSE(unit.isEmpty());
    if (c.numberOnTheRight) {
      EXPECT_GE(number.left(), unit.right());
    } else {
      EXPECT_LE(number.right(), unit.left());
    }
  }
}

// The DNS switch's Persian texts are drawing-order forms too: "ایران DNS" has
// DNS on the right.
TEST(TextDirection, PersianSwitchTextsKeepTheirDrawingOrder) {
  testsupport::LanguageScope lang("fa");
  for (const char* key : {"ui.dns.fallback.on", "ui.dns.fallback.off"}) {
    SCOPED_TRACE(key);
    const QString text = QString::fromStdString(i18n::Tr(key));
    TogglePill pill(true, {});
    // The same text for both states, so the label shows it whichever way the pill is set.
    pill.SetTexts(text, text);
    pill.SetPillSize(QSize(200, 40));
    pill.resize(200, 40);
    // Trimmed first, since a leading space would make the first section empty.
    const QString word = text.trimmed().section(QLatin1Char(' '), 0, 0);
    EXPECT_GE(glyphsOf(pill.Label(), "DNS").left(), glyphsOf(pill.Label(), word).right());
  }
}

TEST(TextDirection, FontLabelDrawsAStoredFormInDrawingOrderWhenAsked) {
  testsupport::LanguageScope lang("fa");
  const QString value = QString::fromStdString(i18n::FormatGiB(50));
  FontLabel label(value, i18n::TextAlign::Center, "IRANYEKAN-BOLD");
  label.resize(200, 40);
  // By default the Persian text is laid out from the right, so the unit, which is stored first,
  // lands right of the number. Forcing left to right swaps them.
  EXPECT_LE(glyphsOf(label.TextObj(), "50").right(), glyphsOf(label.TextObj(), "گیگابایت").left());
  label.SetLeftToRight(true);
  EXPECT_GE(glyphsOf(label.TextObj(), "50").left(), glyphsOf(label.TextObj(), "گیگابایت").right());
}

}  // namespace
}  // namespace korvane::custom
