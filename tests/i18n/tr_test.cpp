/*
 * Checks that texts are looked up in the chosen language, which texts stand in when one is
 * missing, and how the current language is set and refused. Tests that depend on a language hold a
 * LanguageScope and read texts through Tr under it. The fallback test instead builds its own small
 * tables, so it doesn't depend on the real texts. One test reads from four threads while the main
 * thread keeps switching.
 */
#include "gui/i18n/tr.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "gui/i18n/lookup.hpp"
#include "support/i18n_language.hpp"

namespace korvane::i18n {
namespace {

using testsupport::LanguageScope;

TEST(Tr, GivesEachLanguageItsOwnText) {
  const std::pair<std::string_view, std::string_view> quit[] = {
      {"fa", "خروج"}, {"en", "Quit"}, {"de", "Beenden"}, {"ar", "إنهاء"}, {"zh", "退出"}, {"ru", "Выход"},
  };
  for (const auto& [code, text] : quit) {
    LanguageScope scope(code);
    EXPECT_EQ(Tr("tray.quit"), text) << code;
  }
}

TEST(Tr, ReturnsAnUnknownKeyUnchangedInEveryLanguage) {
  for (std::string_view code : SupportedLanguages()) {
    LanguageScope scope(code);
    EXPECT_EQ(Tr("no.such.key"), "no.such.key") << code;
    EXPECT_EQ(Tr(""), "") << code;
  }
}

TEST(Tr, FallsBackToEnglishThenPersianThenTheKey) {
  constexpr detail::Entry en[] = {{"both", "en both"}, {"enOnly", "en only"}};
  constexpr detail::Entry fa[] = {{"both", "fa both"}, {"faOnly", "fa only"}};
  constexpr detail::Entry de[] = {{"both", "de both"}, {"deOnly", "de only"}};
  // The three empty lists leave ar and zh without texts of their own, so their cases can be
  // answered through a fallback or the key alone. For example, de with "faOnly" finds nothing in
  // German or English and ends at "fa only".
  const auto tables = detail::buildTables({en, fa, de, {}, {}, {}});
  struct Case {
    std::string_view language, key, want;
  } cases[] = {
      {"de", "both", "de both"},    // the language's own table
      {"ar", "both", "en both"},    // missing in that language: English
      {"de", "faOnly", "fa only"},  // no English text: Persian
      {"en", "faOnly", "fa only"}, {"fa", "enOnly", "en only"},
      {"de", "deOnly", "de only"},  // only in a language table still counts
      {"en", "deOnly", "deOnly"},  {"zh", "none", "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detail::lookup(tables, c.language, c.key), c.want) << c.language << " " << c.key;
}

// Background tasks translate while the UI thread switches languages.
TEST(Tr, ReadsConsistentTextsWhileTheLanguageChanges) {
  LanguageScope scope("fa");
  std::set<std::string> valid;
  for (std::string_view code : SupportedLanguages()) {
    scope.set(code);
    valid.insert(Tr("tray.quit"));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // A reader may see the text of any language, but it must be one whole text from the set
        // filled before the threads start.
        if (!valid.contains(Tr("tray.quit"))) bad.fetch_add(1);
        (void)FormatBidi("DNS 1.1.1.1");
      }
    });
  }
  const auto codes = SupportedLanguages();
  for (int i = 0; i < 3000; ++i) scope.set(codes[static_cast<std::size_t>(i) % codes.size()]);
  stop.store(true);
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(CurrentLanguage, StartsPersianAndRefusesUnknownCodes) {
  // This must come before the scope below, which would replace the starting language.
  EXPECT_EQ(currentLanguage(), "fa");
  LanguageScope scope("de");
  // "FA" and "en-US" show that a code must match exactly, with no folding of case and no cutting
  // of a region.
  for (std::string_view bad : {"", "xx", "FA", "en-US"}) {
    const auto status = setCurrentLanguage(bad);
    ASSERT_FALSE(status.has_value()) << bad;
    EXPECT_NE(status.error().Message().find("unsupported language"), std::string::npos);
  }
  EXPECT_EQ(currentLanguage(), "de");
}

TEST(CurrentLanguage, ListsTheSixCodesInMenuOrder) {
  const auto codes = SupportedLanguages();
  EXPECT_EQ(std::vector<std::string_view>(codes.begin(), codes.end()),
            (std::vector<std::string_view>{"fa", "ar", "en", "de", "ru", "zh"}));
  EXPECT_FALSE(IsSupportedLanguage("fr"));
}

}  // namespace
}  // namespace korvane::i18n
