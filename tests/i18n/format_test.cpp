/*
 * Checks how numbers, sizes, durations, counted texts and mixed-direction texts are written in
 * each interface language. A LanguageScope sets the current language before the functions that
 * depend on it are called; formatDecimal and PluralCategoryOf need none. The plural category
 * chooses the wording for a count, and FormatDuration and TrCount are checked with the resulting
 * texts. In Persian and Arabic, left-to-right runs are wrapped in invisible Unicode isolates, so
 * the expected strings are built with helpers that make those characters visible in the source.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <vector>

#include "gui/i18n/tr.hpp"
#include "support/i18n_language.hpp"

namespace korvane::i18n {
namespace {

using namespace std::chrono_literals;
using testsupport::LanguageScope;

// U+2066 opens a left-to-right isolate and U+2069 closes the innermost open isolate, so they have
// to come in pairs.
constexpr std::string_view kLRI = "\u2066";
constexpr std::string_view kPDI = "\u2069";

std::string isolated(std::string_view run) {
  return std::string(kLRI) + std::string(run) + std::string(kPDI);
}

TEST(FormatDecimal, DropsTrailingZerosAndPoint) {
  // Rounding comes first, then the zeros after the point go: 12.50 gives 12.5 and 3.00 gives 3,
  // but 100 keeps its zeros. 2.25 is an exact tie and goes to the even digit, 2.2. A value that
  // rounds to zero loses its minus sign, and a precision of -1 acts like 0.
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
  // Copied into a string, because a later setlocale call may overwrite the text behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // A failed call leaves the locale as it was, so there is nothing to restore before skipping.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  const std::string got = formatDecimal(2, 12.5);
  // The locale belongs to the whole process, so it is put back before other tests run.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(got, "12.5");
}

TEST(FormatGiB, PrintsTwoDecimalsAtMost) {
  LanguageScope scope("en");
  EXPECT_EQ(FormatGiB(12.5), "12.5 GiB");
  EXPECT_EQ(FormatGiB(0), "0 GiB");
  EXPECT_EQ(FormatGiB(3.14159), "3.14 GiB");
  scope.set("fa");
  // In Persian the unit comes before the number in the string, and the isolate encloses the number
  // alone.
  EXPECT_EQ(FormatGiB(12.5), " گیگابایت " + isolated("12.5") + " ");
}

TEST(FormatDuration, PicksDaysHoursOrMinutes) {
  LanguageScope scope("en");
  // The largest whole unit is used and the rest cut off: 47 h 59 min is 1 day. Any positive span
  // under a minute, down to 1 ns, still shows as 1 minute; zero and below are Expired.
  struct Case {
    std::chrono::nanoseconds span;
    std::string_view want;
  } cases[] = {
      {47h + 59min, "1 day"},    {48h, "2 days"},    {24h, "1 day"},
      {23h + 59min, "23 hours"}, {1h, "1 hour"},     {59min + 59s, "59 minutes"},
      {30s, "1 minute"},         {1ns, "1 minute"},  {2min, "2 minutes"},
      {0s, "Expired"},           {-5min, "Expired"}, {-48h, "Expired"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.span), c.want) << c.span.count();
}

TEST(PluralCategory, FollowsEachLanguagesRules) {
  using enum PluralCategory;
  // Russian goes by the last digits: 21 is One and 22 Few, but 11 to 14 and 111 are Many. Arabic
  // looks at the last two digits from 3 on: 103 counts like 3, while 100 to 102 are Other. A
  // negative count uses its magnitude. The smallest int64 has no positive counterpart in its type,
  // so plain negation would overflow; it ends in 08 and is Many.
  struct Case {
    std::string_view language;
    std::int64_t n;
    PluralCategory want;
  } cases[] = {
      {"en", 0, Other},   {"en", 1, One},
      {"en", 2, Other},   {"en", -1, One},
      {"en", 11, Other},  {"de", 1, One},
      {"de", 21, Other},  {"ru", 0, Many},
      {"ru", 1, One},     {"ru", 2, Few},
      {"ru", 4, Few},     {"ru", 5, Many},
      {"ru", 11, Many},   {"ru", 12, Many},
      {"ru", 14, Many},   {"ru", 21, One},
      {"ru", 22, Few},    {"ru", 25, Many},
      {"ru", 111, Many},  {"ru", 112, Many},
      {"ru", 101, One},   {"ru", -22, Few},
      {"ar", 0, Zero},    {"ar", 1, One},
      {"ar", 2, Two},     {"ar", 3, Few},
      {"ar", 10, Few},    {"ar", 11, Many},
      {"ar", 99, Many},   {"ar", 100, Other},
      {"ar", 101, Other}, {"ar", 102, Other},
      {"ar", 103, Few},   {"ar", 111, Many},
      {"fa", 1, Other},   {"fa", 0, Other},
      {"zh", 1, Other},   {"zh", 2, Other},
      {"xx", 1, Other},   {"ru", std::numeric_limits<std::int64_t>::min(), Many},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PluralCategoryOf(c.language, c.n), c.want) << c.language << " " << c.n;
  }
}

// U+2067 opens a right-to-left isolate. It encloses a whole counted phrase, inside which the
// number has its own left-to-right one.
std::string rli(std::string_view text) { return "\u2067" + std::string(text) + "\u2069"; }

TEST(FormatDuration, CountsWithTheLanguagesPluralForms) {
  // Arabic writes one and two as words without a digit, so those texts hold no isolates; from 3 on
  // the number appears.
  struct Case {
    std::string_view language;
    std::chrono::nanoseconds span;
    std::string want;
  } cases[] = {
      {"de", 24h, "1 Tag"},
      {"de", 48h, "2 Tage"},
      {"de", 1h, "1 Stunde"},
      {"de", 5min, "5 Minuten"},
      {"ru", 24h, "1 день"},
      {"ru", 3 * 24h, "3 дня"},
      {"ru", 5 * 24h, "5 дней"},
      {"ru", 11 * 24h, "11 дней"},
      {"ru", 21h, "21 час"},
      {"ru", 22min, "22 минуты"},
      {"ru", 1min, "1 минута"},
      {"ar", 24h, "يوم واحد"},
      {"ar", 48h, "يومان"},
      {"ar", 3 * 24h, rli(isolated("3") + " أيام")},
      {"ar", 11 * 24h, rli(isolated("11") + " يومًا")},
      {"ar", 100 * 24h, rli(isolated("100") + " يوم")},
      {"ar", 1h, "ساعة واحدة"},
      {"ar", 2min, "دقيقتان"},
      {"zh", 24h, "1 天"},
      {"zh", 2h, "2 小时"},
  };
  for (const auto& c : cases) {
    LanguageScope scope(c.language);
    EXPECT_EQ(FormatDuration(c.span), c.want) << c.language << " " << c.span.count();
  }
}

TEST(TrCount, PicksTheFormOfTheCurrentLanguageOnly) {
  // Russian 21, 3 and 12 take three different forms of the word. An unknown key comes back as its
  // own text.
  struct Case {
    std::string_view language, key;
    std::int64_t n;
    std::string_view want;
  } cases[] = {
      {"en", "ui.uptime.updated.seconds", 1, "Updated 1 second ago"},
      {"en", "ui.uptime.updated.seconds", 0, "Updated 0 seconds ago"},
      {"de", "ui.uptime.updated.minutes", 1, "Vor 1 Minute aktualisiert"},
      {"ru", "ui.uptime.updated.seconds", 21, "Обновлено 21 секунду назад"},
      {"ru", "ui.uptime.updated.minutes", 3, "Обновлено 3 минуты назад"},
      {"ru", "ui.uptime.updated.hours", 12, "Обновлено 12 часов назад"},
      {"ar", "ui.uptime.updated.seconds", 2, "آخر تحديث قبل ثانيتين"},
      {"ar", "ui.uptime.updated.minutes", 5, "آخر تحديث قبل 5 دقائق"},
      // No forms of their own: never another language's "#one".
      {"zh", "ui.uptime.updated.minutes", 1, "1 分钟前更新"},
      {"fa", "ui.days.format", 1, " روز 1 "},
      // A key without forms is its own text.
      {"en", "ui.pricing.price", 7, "Price: 7"},
      {"en", "no.such.key", 1, "no.such.key"},
  };
  for (const auto& c : cases) {
    LanguageScope scope(c.language);
    EXPECT_EQ(TrCount(c.key, c.n), c.want) << c.language << " " << c.key << " " << c.n;
  }
}

TEST(FormatDuration, IsolatesTheNumberInPersian) {
  LanguageScope scope("fa");
  EXPECT_EQ(FormatDuration(47h + 59min), " روز " + isolated("1") + " ");
  EXPECT_EQ(FormatDuration(5h), " ساعت " + isolated("5") + " ");
  // This text has no number, so it equals the plain translation.
  EXPECT_EQ(FormatDuration(0s), Tr("ui.expired"));
}

TEST(FormatBidi, WrapsLatinRunsOnlyInRightToLeftLanguages) {
  // Spaces, colons, commas and dots between Latin words and digits belong to the run, so the whole
  // list gets one isolate and not one for each address.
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
  // A run reaches across inner spaces but leaves out those at its ends, and a line feed ends it.
  // Digits with punctuation, such as (50%), form a run without any letter. Inside an existing
  // right-to-left isolate, runs are still wrapped.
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
      {"(50%) پایان", isolated("(50%)") + " پایان"},
      {"Error: HTTP 500\nخطا", isolated("Error: HTTP 500") + "\nخطا"},
      // An IPv6 address in brackets stays inside its run.
      {"جزئیات: dial tcp [2001:db8::1]:443: i/o timeout",
       "جزئیات: " + isolated("dial tcp [2001:db8::1]:443: i/o timeout")},
      {"سرور [::1]:443 پاسخ نداد", "سرور " + isolated("[::1]:443") + " پاسخ نداد"},
      // What is already isolated left-to-right is left as it is.
      {"مثلاً " + isolated("1.0.0.2, 195.36.8.150"), "مثلاً " + isolated("1.0.0.2, 195.36.8.150")},
      {"\u2067قیمت: 12\u2069", "\u2067قیمت: " + isolated("12") + "\u2069"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatBidi(c.in), c.want) << c.in;
}

// An argument from outside (an error text) keeps its own order whatever
// punctuation it holds; the rest of the text is treated as FormatBidi does.
TEST(FormatBidiArgs, IsolatesEachArgumentWhole) {
  // Ends in punctuation next to quotes and brackets, so an isolate that closed too early would
  // show up as a difference.
  const std::string quoted = R"(lookup "vpn.example" on [::1]:53: no such host!)";
  // U+2068 opens an isolate whose direction comes from its first strong letter. An empty argument
  // adds no isolate characters, and the marker for a missing argument is isolated like any Latin
  // text. In %d%% the percent sign belongs to the format, so it stays outside the number's
  // isolate. For en and de the result is plain formatting.
  struct Case {
    std::string_view language;
    std::string format;
    std::vector<base::FmtArg> args;
    std::string want;
  } cases[] = {
      {"fa",
       "جزئیات: %v",
       {base::Error("dial tcp [2001:db8::1]:443: i/o timeout")},
       "جزئیات: " + isolated("dial tcp [2001:db8::1]:443: i/o timeout")},
      {"ar", "التفاصيل: %v", {base::Error(quoted)}, "التفاصيل: " + isolated(quoted)},
      // A joined error: an isolate ends at a line feed, so each line gets one.
      {"ar", "%v", {base::Error("a: x\nb: y")}, isolated("a: x") + "\n" + isolated("b: y")},
      // Right-to-left letters: the first strong letter decides, Latin runs
      // inside keep their order.
      {"fa", "سرور %s", {std::string("آلمان 1")}, "سرور \u2068آلمان " + isolated("1") + "\u2069"},
      {"fa", "%d%% از VPN", {12}, isolated("12") + "% از " + isolated("VPN")},
      {"fa", "%s و %s", {std::string("a")}, isolated("a") + " و " + isolated("%!s(MISSING)")},
      {"fa", "خالی %s", {std::string()}, "خالی "},
      {"en", "Details: %v", {base::Error("dial tcp [::1]:443")}, "Details: dial tcp [::1]:443"},
      {"de", "%d%% %q", {5, std::string("x")}, "5% \"x\""},
  };
  for (const auto& c : cases) {
    LanguageScope scope(c.language);
    EXPECT_EQ(FormatBidiArgs(c.format, c.args), c.want) << c.language << " " << c.format;
  }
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
    // The two orders mirror each other: fa gives Spacer, Widget and en gives Widget, Spacer.
    // Checking both places also catches a pair that names one member twice.
    const RowOrder order = trailingBoxOrder();
    EXPECT_EQ(order.first, c.rtl ? RowMember::Spacer : RowMember::Widget) << c.code;
    EXPECT_EQ(order.second, c.rtl ? RowMember::Widget : RowMember::Spacer) << c.code;
  }
}

}  // namespace
}  // namespace korvane::i18n
