#include <gtest/gtest.h>

#include <clocale>

#include "gui/i18n/tr.hpp"
#include "support/i18n_language.hpp"

namespace korvane::i18n {
namespace {

using namespace std::chrono_literals;
using testsupport::LanguageScope;

constexpr std::string_view kLRI = "\u2066";
constexpr std::string_view kPDI = "\u2069";

std::string isolated(std::string_view run) {
  return std::string(kLRI) + std::string(run) + std::string(kPDI);
}

TEST(FormatDecimal, DropsTrailingZerosAndPoint) {
  struct Case {
    int precision;
    double number;
    std::string_view want;
  } cases[] = {
      {2, 12.50, "12.5"},
      {2, 3.00, "3"},
      {2, 0.004, "0"},
      {2, 0.0, "0"},
      {2, 1.005e3, "1005"},
      {1, 2.25, "2.2"},
      {0, 7.6, "8"},
      {3, 1.2345, "1.234"},
      {2, -0.004, "0"},
      {2, -1.5, "-1.5"},
      {2, 100.0, "100"},
      {-1, 4.4, "4"},
      {2, 1e15, "1000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDecimal(c.precision, c.number), c.want) << c.number;
}

TEST(FormatDecimal, IgnoresTheCLocale) {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  const std::string got = formatDecimal(2, 12.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(got, "12.5");
}

TEST(FormatGiB, PrintsTwoDecimalsAtMost) {
  LanguageScope scope("en");
  EXPECT_EQ(FormatGiB(12.5), "12.5 GiB");
  EXPECT_EQ(FormatGiB(0), "0 GiB");
  EXPECT_EQ(FormatGiB(3.14159), "3.14 GiB");
  scope.set("fa");
  EXPECT_EQ(FormatGiB(12.5), " گیگابایت " + isolated("12.5") + " ");
}

TEST(FormatDuration, PicksDaysHoursOrMinutes) {
  LanguageScope scope("en");
  struct Case {
    std::chrono::nanoseconds span;
    std::string_view want;
  } cases[] = {
      {47h + 59min, "1 days"},   {48h, "2 days"},    {24h, "1 days"},
      {23h + 59min, "23 hours"}, {1h, "1 hours"},    {59min + 59s, "59 minutes"},
      {30s, "1 minutes"},        {1ns, "1 minutes"}, {0s, "Expired"},
      {-5min, "Expired"},        {-48h, "Expired"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.span), c.want) << c.span.count();
}

TEST(FormatDuration, IsolatesTheNumberInPersian) {
  LanguageScope scope("fa");
  EXPECT_EQ(FormatDuration(47h + 59min), " روز " + isolated("1") + " ");
  EXPECT_EQ(FormatDuration(5h), " ساعت " + isolated("5") + " ");
  EXPECT_EQ(FormatDuration(0s), Tr("ui.expired"));
}

TEST(FormatBidi, WrapsLatinRunsOnlyInRightToLeftLanguages) {
  const std::string list = "DNS: 1.1.1.1, 8.8.8.8";
  for (std::string_view code : {"fa", "ar"}) {
    LanguageScope scope(code);
    EXPECT_EQ(FormatBidi("سرور " + list + " است"), "سرور " + isolated(list) + " است") << code;
  }
  for (std::string_view code : {"en", "de", "ru", "zh"}) {
    LanguageScope scope(code);
    EXPECT_EQ(FormatBidi("servers " + list), "servers " + list) << code;
  }
}

TEST(FormatBidi, TreatsEveryRunOnItsOwn) {
  LanguageScope scope("fa");
  struct Case {
    std::string in, want;
  } cases[] = {
      {"بدون متن لاتین", "بدون متن لاتین"},
      {"", ""},
      {"ایران DNS", "ایران " + isolated("DNS")},
      {"App VPN مدیریت ", isolated("App VPN") + " مدیریت "},
      {"نسخه v2.1.0 آماده است", "نسخه " + isolated("v2.1.0") + " آماده است"},
      {"a و b", isolated("a") + " و " + isolated("b")},
      {"  12.5  ", "  " + isolated("12.5") + "  "},
      {"(50%) پایان", "(" + isolated("50%)") + " پایان"},
      {"Error: HTTP 500\nخطا", isolated("Error: HTTP 500") + "\nخطا"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatBidi(c.in), c.want) << c.in;
}

TEST(Direction, FollowsTheCurrentLanguage) {
  struct Case {
    std::string_view code;
    bool rtl;
  } cases[] = {{"fa", true}, {"ar", true}, {"en", false}, {"de", false}, {"ru", false}, {"zh", false}};
  for (const auto& c : cases) {
    LanguageScope scope(c.code);
    EXPECT_EQ(isRightToLeft(), c.rtl) << c.code;
    EXPECT_EQ(textAlignForLanguage(), c.rtl ? TextAlign::Trailing : TextAlign::Leading) << c.code;
    const RowOrder order = trailingBoxOrder();
    EXPECT_EQ(order.first, c.rtl ? RowMember::Spacer : RowMember::Widget) << c.code;
    EXPECT_EQ(order.second, c.rtl ? RowMember::Widget : RowMember::Spacer) << c.code;
  }
}

}  // namespace
}  // namespace korvane::i18n
