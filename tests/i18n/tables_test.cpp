// The text lists as data: complete, aligned with the English key list and
// carrying exactly the placeholders and Latin terms of the English text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui/i18n/tables.hpp"
#include "gui/i18n/tr.hpp"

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

std::string_view textOf(std::span<const Entry> texts, std::string_view key) {
  for (const Entry& e : texts) {
    if (e.key == key) return e.text;
  }
  return {};
}

// A list split into the keys of the key list and the plural forms beside
// them ("ui.days.format#one" after "ui.days.format").
struct SplitList {
  std::vector<Entry> keys;
  std::vector<std::pair<Entry, std::string_view>> forms;  // with the key they follow
};

SplitList split(std::span<const Entry> texts) {
  SplitList out;
  for (const Entry& e : texts) {
    if (e.key.find('#') == std::string_view::npos) {
      out.keys.push_back(e);
    } else {
      out.forms.emplace_back(e, out.keys.empty() ? std::string_view() : out.keys.back().key);
    }
  }
  return out;
}

std::string_view suffixOf(PluralCategory c) {
  switch (c) {
    case PluralCategory::Zero:
      return "zero";
    case PluralCategory::One:
      return "one";
    case PluralCategory::Two:
      return "two";
    case PluralCategory::Few:
      return "few";
    case PluralCategory::Many:
      return "many";
    case PluralCategory::Other:
      break;
  }
  return "other";
}

// The form names a language's whole numbers reach, "other" aside: the forms
// each of its counted keys must carry.
std::set<std::string_view> formsOf(std::string_view language) {
  std::set<std::string_view> out;
  for (std::int64_t n = 0; n <= 1000; ++n) out.insert(suffixOf(PluralCategoryOf(language, n)));
  out.erase("other");
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class EveryLanguage : public testing::TestWithParam<std::string_view> {};

TEST_P(EveryLanguage, CoversTheEnglishKeysInOrderWithTheirPlaceholders) {
  const SplitList english = split(detail::englishTexts());
  const SplitList texts = split(detail::textsOf(GetParam()));
  ASSERT_EQ(english.keys.size(), 176u);
  ASSERT_EQ(texts.keys.size(), english.keys.size());
  for (std::size_t i = 0; i < english.keys.size(); ++i) {
    SCOPED_TRACE(std::string(english.keys[i].key));
    ASSERT_EQ(texts.keys[i].key, english.keys[i].key) << "entry " << i + 1;
    EXPECT_FALSE(texts.keys[i].text.empty());
    EXPECT_EQ(sorted(placeholders(texts.keys[i].text)), sorted(placeholders(english.keys[i].text)))
        << texts.keys[i].text;
  }
}

// Every key English counts is counted in every language with exactly the
// forms its rules reach; a form carries its key's placeholders, or all but
// the count (Arabic "يوم واحد").
TEST_P(EveryLanguage, CountsEveryCountedKeyWithItsLanguagesForms) {
  std::set<std::string_view> counted;
  for (const auto& [form, key] : split(detail::englishTexts()).forms) counted.insert(key);
  ASSERT_FALSE(counted.empty());

  const SplitList texts = split(detail::textsOf(GetParam()));
  std::map<std::string_view, std::set<std::string_view>> got;
  for (const auto& [form, key] : texts.forms) {
    SCOPED_TRACE(std::string(form.key));
    const std::size_t hash = form.key.find('#');
    ASSERT_EQ(form.key.substr(0, hash), key) << "a form must follow its key";
    EXPECT_TRUE(got[key].insert(form.key.substr(hash + 1)).second) << "twice";
    const auto own = placeholders(textOf(detail::englishTexts(), key));
    auto withoutCount = own;
    if (const auto d = std::find(withoutCount.begin(), withoutCount.end(), "%d"); d != withoutCount.end()) {
      withoutCount.erase(d);
    }
    const auto have = sorted(placeholders(form.text));
    EXPECT_TRUE(have == sorted(own) || have == sorted(withoutCount)) << form.text;
  }
  const std::set<std::string_view> want = formsOf(GetParam());
  for (std::string_view key : counted) {
    EXPECT_EQ(got[key], want) << key;
    got.erase(key);
  }
  for (const auto& [key, forms] : got) ADD_FAILURE() << key << " is counted only in " << GetParam();
}

TEST_P(EveryLanguage, KeepsAppVpnVpnDnsAndHttpInLatinLetters) {
  const auto english = split(detail::englishTexts()).keys;
  const auto texts = split(detail::textsOf(GetParam())).keys;
  ASSERT_EQ(texts.size(), english.size());
  for (std::size_t i = 0; i < english.size(); ++i) {
    for (std::string_view term : {"App VPN", "VPN", "DNS", "HTTP"}) {
      if (english[i].text.find(term) == std::string_view::npos) continue;
      EXPECT_NE(texts[i].text.find(term), std::string_view::npos)
          << english[i].key << " lacks " << term << ": " << texts[i].text;
    }
  }
}

TEST_P(EveryLanguage, WritesEllipsesAsOneCharacter) {
  for (const Entry& e : detail::textsOf(GetParam()))
    EXPECT_EQ(e.text.find(".."), std::string_view::npos) << e.key;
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

// Texts whose wording once said something other than what the program
// does: renewal opens at "at most" 5 GiB or 3 days; validation passes only
// A-Z, a-z and 0-9; the idle state is "not connected".
TEST(Texts, SayWhatTheProgramDoes) {
  struct Case {
    std::string_view language, key, phrase;
  } cases[] = {
      {"en", "ui.pricing.renew.notice.body", "5 GiB or less remains or 3 days or less"},
      {"fa", "ui.pricing.renew.notice.body", "حداکثر ۵ گیگابایت حجم یا حداکثر ۳ روز"},
      {"de", "ui.pricing.renew.notice.body", "höchstens 5 GiB übrig sind oder höchstens 3 Tage"},
      {"ar", "ui.pricing.renew.notice.body", "5 غيغابايت أو أقل، أو 3 أيام أو أقل"},
      {"ru", "ui.pricing.renew.notice.body", "не более 5 GiB или не более 3 дней"},
      {"zh", "ui.pricing.renew.notice.body", "不超过 5 GiB 或剩余时间不超过 3 天"},
      {"de", "ui.login.validation.username.alnum", "nur lateinische Buchstaben (A–Z) und Ziffern (0–9)"},
      {"de", "ui.login.validation.password.alnum", "nur lateinische Buchstaben (A–Z) und Ziffern (0–9)"},
      {"de", "ui.signup.validation.username.alnum", "nur lateinische Buchstaben (A–Z) und Ziffern (0–9)"},
      {"fa", "ui.login.validation.username.alnum", "فقط حروف و اعداد انگلیسی"},
      {"ar", "ui.login.validation.password.alnum", "أحرف وأرقام إنجليزية فقط"},
      {"de", "ui.status.connecting", "Status: Wird verbunden…"},
      {"de", "ui.status.disconnecting", "Status: Wird getrennt…"},
      {"de", "ui.status.inactive", "Status: Nicht verbunden"},
      {"ru", "ui.status.inactive", "Статус: не подключено"},
      {"ar", "ui.status.inactive", "الحالة: غير متصل"},
      {"fa", "ui.status.inactive", "وضعیت: متصل نیست"},
  };
  for (const auto& c : cases) {
    const std::string_view text = textOf(detail::textsOf(c.language), c.key);
    EXPECT_NE(text.find(c.phrase), std::string_view::npos) << c.language << " " << c.key << ": " << text;
  }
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
