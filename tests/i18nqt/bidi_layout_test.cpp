// Persian and Arabic texts as Qt lays them out. The GUI draws every text in a
// left-to-right paragraph; a right-to-left text reads naturally there only if
// its glyphs land in the same order as in a right-to-left paragraph.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

#include "base/format.hpp"
#include "gui/i18n/tables.hpp"
#include "gui/i18n/tr.hpp"
#include "support/i18n_language.hpp"

namespace korvane::i18n {
namespace {

using testsupport::LanguageScope;

// The glyphs of one line from left to right on screen, laid out in a
// paragraph of the given direction. Spaces and zero-width glyphs (isolates,
// joiners) have no place of their own and are left out.
std::vector<std::pair<QString, quint32>> visualOrder(const QString& line, Qt::LayoutDirection direction) {
  QFont font;
  font.setPixelSize(18);
  QTextLayout layout(line, font);
  QTextOption option;
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine().setLineWidth(100000);
  layout.endLayout();
  struct Placed {
    int x;
    QString font;
    quint32 glyph;
  };
  std::vector<Placed> placed;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    const QList<quint32> space = raw.glyphIndexesForString(" ");
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      if (advances[i].x() == 0 || (!space.isEmpty() && glyphs[i] == space[0])) continue;
      // Without a font for the script every letter is the same missing glyph.
      EXPECT_NE(glyphs[i], 0u) << "no glyph in " << line.toStdString() << "; is fonts-noto-core installed?";
      placed.push_back({qRound(positions[i].x()), raw.familyName(), glyphs[i]});
    }
  }
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
  std::vector<std::pair<QString, quint32>> out;
  for (const Placed& p : placed) out.emplace_back(p.font, p.glyph);
  return out;
}

auto inLeftToRight(const QString& line) { return visualOrder(line, Qt::LeftToRight); }
auto inRightToLeft(const QString& line) { return visualOrder(line, Qt::RightToLeft); }

std::string withSampleArguments(std::string_view text) {
  if (text.find("%v") != std::string_view::npos) {
    return base::Fmt(text, base::Error("dial tcp 1.2.3.4:443: connection refused"));
  }
  if (text.find("%s") != std::string_view::npos) return base::Fmt(text, "2.1.1");
  return base::Fmt(text, 12);
}

// Given in their left-to-right drawing order: the Persian DNS switch texts,
// the App VPN title and the size and time formats.
const std::set<std::string_view> kDrawnLeftToRight = {
    "ui.dns.fallback.on", "ui.dns.fallback.off", "ui.appvpn.window.title", "ui.days.format",
    "ui.hours.format",    "ui.minutes.format",   "ui.gib.format",
};

class RightToLeftTable : public testing::TestWithParam<std::string_view> {};

TEST_P(RightToLeftTable, ReadsTheSameInALeftToRightParagraph) {
  LanguageScope scope(GetParam());
  for (const detail::Entry& e : detail::textsOf(GetParam())) {
    if (GetParam() == "fa" && kDrawnLeftToRight.contains(e.key)) continue;
    const std::string formatted = withSampleArguments(e.text);
    for (const std::string& variant : {formatted, FormatBidi(formatted)}) {
      for (const QString& line : QString::fromStdString(variant).split('\n')) {
        EXPECT_TRUE(inLeftToRight(line) == inRightToLeft(line)) << e.key << ": " << line.toStdString();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, RightToLeftTable, testing::Values("fa", "ar"),
                         [](const auto& info) { return std::string(info.param); });

TEST(PersianLeftToRightForms, ReadInTheirNaturalOrder) {
  using namespace std::chrono_literals;
  LanguageScope scope("fa");
  const std::pair<std::string, std::string_view> cases[] = {
      {Tr("ui.dns.fallback.on"), "DNS ایران"},
      {Tr("ui.dns.fallback.off"), "DNS عمومی"},
      {Tr("ui.appvpn.window.title"), "مدیریت App VPN"},
      {FormatDuration(50h), "2 روز"},
      {FormatDuration(5h), "5 ساعت"},
      {FormatDuration(30min), "30 دقیقه"},
      {FormatGiB(12.5), "12.5 گیگابایت"},
  };
  for (const auto& [stored, natural] : cases) {
    EXPECT_TRUE(inLeftToRight(QString::fromStdString(stored)) == inRightToLeft(QString::fromUtf8(natural)))
        << stored << " should read as " << natural;
  }
}

bool containsRun(const std::vector<std::pair<QString, quint32>>& whole,
                 const std::vector<std::pair<QString, quint32>>& part) {
  return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// The server-unreachable dialog's details line: an error with brackets,
// colons and quotes must read on screen exactly as it reads alone.
TEST(ArgumentIsolation, KeepsAnErrorIntactInARightToLeftSentence) {
  const std::string ipv6 = "dial tcp [2001:db8::1]:443: i/o timeout";
  const std::string quoted = R"(lookup "vpn.example" on [::1]:53: no such host!)";
  for (std::string_view code : {"fa", "ar"}) {
    LanguageScope scope(code);
    const std::string format = Tr("dialog.server_unreachable");
    const std::pair<std::string, std::string> cases[] = {
        {ipv6, FormatBidi(base::Fmt(format, base::Error(ipv6)))},
        {ipv6, FormatBidiArgs(format, base::Error(ipv6))},
        {quoted, FormatBidiArgs(format, base::Error(quoted))},
    };
    for (const auto& [error, text] : cases) {
      const QString line = QString::fromStdString(text).split('\n').last();
      const auto alone = inLeftToRight(QString::fromStdString(error));
      EXPECT_TRUE(containsRun(inRightToLeft(line), alone)) << code << ": " << text;
      EXPECT_TRUE(containsRun(inLeftToRight(line), alone)) << code << ": " << text;
    }
  }
}

// An argument in a right-to-left script reads right-to-left even where the
// GUI draws a left-to-right paragraph.
TEST(ArgumentIsolation, LetsARightToLeftArgumentReadRightToLeft) {
  LanguageScope scope("fa");
  const QString name = QStringLiteral("سرور آلمان!");
  const std::string text = FormatBidiArgs("%s", name.toStdString());
  EXPECT_TRUE(inLeftToRight(QString::fromStdString(text)) == inRightToLeft(name)) << text;
}

}  // namespace
}  // namespace korvane::i18n
