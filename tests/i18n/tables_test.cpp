// The text lists as data: complete, aligned with the English key list and
// carrying exactly the placeholders and Latin terms of the English text.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gui/i18n/tables.hpp"

namespace korvane::i18n {
namespace {

using detail::Entry;

// "%s", "%d", "%v" (and any other verb) in order; "%%" is not a placeholder.
std::vector<std::string> placeholders(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') {
      ++i;
      continue;
    }
    out.emplace_back(text.substr(i, 2));
    ++i;
  }
  return out;
}

class EveryLanguage : public testing::TestWithParam<std::string_view> {};

TEST_P(EveryLanguage, CoversTheEnglishKeysInOrderWithTheirPlaceholders) {
  const auto english = detail::englishTexts();
  const auto texts = detail::textsOf(GetParam());
  ASSERT_EQ(english.size(), 173u);
  ASSERT_EQ(texts.size(), english.size());
  for (std::size_t i = 0; i < english.size(); ++i) {
    SCOPED_TRACE(std::string(english[i].key));
    ASSERT_EQ(texts[i].key, english[i].key) << "entry " << i + 1;
    EXPECT_FALSE(texts[i].text.empty());
    auto want = placeholders(english[i].text);
    auto got = placeholders(texts[i].text);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << texts[i].text;
  }
}

TEST_P(EveryLanguage, KeepsAppVpnVpnDnsAndHttpInLatinLetters) {
  const auto english = detail::englishTexts();
  const auto texts = detail::textsOf(GetParam());
  ASSERT_EQ(texts.size(), english.size());
  for (std::size_t i = 0; i < english.size(); ++i) {
    for (std::string_view term : {"App VPN", "VPN", "DNS", "HTTP"}) {
      if (english[i].text.find(term) == std::string_view::npos) continue;
      EXPECT_NE(texts[i].text.find(term), std::string_view::npos)
          << english[i].key << " lacks " << term << ": " << texts[i].text;
    }
  }
}

// An isolate left open on a line would swallow whatever the GUI draws after
// the text.
TEST_P(EveryLanguage, ClosesEveryIsolateOnItsLine) {
  for (const Entry& e : detail::textsOf(GetParam())) {
    int depth = 0;
    for (std::size_t i = 0; i < e.text.size(); ++i) {
      const std::string_view rest = e.text.substr(i);
      if (rest.starts_with("\u2066") || rest.starts_with("\u2067") || rest.starts_with("\u2068")) ++depth;
      if (rest.starts_with("\u2069")) --depth;
      if (rest.starts_with("\n")) {
        EXPECT_EQ(depth, 0) << e.key;
      }
      ASSERT_GE(depth, 0) << e.key;
    }
    EXPECT_EQ(depth, 0) << e.key;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryLanguage, testing::Values("fa", "en", "de", "ar", "zh", "ru"),
                         [](const auto& info) { return std::string(info.param); });

TEST(KeyList, HasNoDuplicateKeys) {
  std::set<std::string_view> seen;
  for (const Entry& e : detail::englishTexts()) EXPECT_TRUE(seen.insert(e.key).second) << e.key;
}

std::string_view textOf(std::span<const Entry> texts, std::string_view key) {
  for (const Entry& e : texts) {
    if (e.key == key) return e.text;
  }
  return {};
}

TEST(PersianTexts, StoreTheFormatsAndMixedScriptTextsAsWritten) {
  const auto fa = detail::persianTexts();
  const std::pair<std::string_view, std::string_view> exact[] = {
      {"ui.days.format", " روز %d "},
      {"ui.hours.format", " ساعت %d "},
      {"ui.minutes.format", " دقیقه %d "},
      {"ui.gib.format", " گیگابایت %s "},
      {"ui.dns.fallback.on", "ایران DNS"},
      {"ui.dns.fallback.off", " عمومی DNS"},
      {"ui.appvpn.window.title", "App VPN مدیریت "},
  };
  for (const auto& [key, text] : exact) EXPECT_EQ(textOf(fa, key), text) << key;
}

TEST(PersianTexts, ValidationTextsUsePersianDigits) {
  const std::pair<std::string_view, std::string_view> digits[] = {
      {"ui.login.validation.username", "۳"},
      {"ui.login.validation.password.short", "۸"},
      {"ui.signup.validation.username.short", "۴"},
  };
  for (const auto& [key, digit] : digits) {
    const auto text = textOf(detail::persianTexts(), key);
    EXPECT_NE(text.find(digit), std::string_view::npos) << key << ": " << text;
    EXPECT_EQ(text.find_first_of("0123456789"), std::string_view::npos) << key << ": " << text;
  }
}

// Persian writes ی and ک where Arabic writes ي and ك; a text typed with the
// other language's letters looks foreign to its readers. Language names are
// each written in their own script.
TEST(RightToLeftTexts, UseTheirOwnLanguagesLetters) {
  const struct {
    std::span<const Entry> texts;
    std::vector<std::string_view> foreign;
  } cases[] = {
      {detail::persianTexts(), {"ي", "ك", "ى"}},
      {detail::arabicTexts(), {"ی", "ک"}},
  };
  for (const auto& c : cases) {
    for (const Entry& e : c.texts) {
      if (e.key.starts_with("lang.native.")) continue;
      for (std::string_view letter : c.foreign)
        EXPECT_EQ(e.text.find(letter), std::string_view::npos) << e.key;
    }
  }
}

}  // namespace
}  // namespace korvane::i18n
