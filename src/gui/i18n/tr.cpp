#include <optional>
#include <unordered_map>

#include "gui/i18n/language_index.hpp"
#include "gui/i18n/tables.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::i18n {

namespace {

// The main table holds the Persian and English text of every key; the four
// other languages each have their own key -> text table.
struct MainEntry {
  std::optional<std::string_view> fa;
  std::optional<std::string_view> en;
};
using LanguageTable = std::unordered_map<std::string_view, std::string_view>;

struct Tables {
  std::unordered_map<std::string_view, MainEntry> main;
  LanguageTable de, ar, zh, ru;

  const LanguageTable* extra(std::string_view language) const {
    if (language == "de") return &de;
    if (language == "ar") return &ar;
    if (language == "zh") return &zh;
    if (language == "ru") return &ru;
    return nullptr;
  }
};

LanguageTable tableOf(std::span<const detail::Entry> entries) {
  LanguageTable table;
  for (const auto& e : entries) table.emplace(e.key, e.text);
  return table;
}

// Built once, on first use, and read-only afterwards: lookups need no lock.
const Tables& tables() {
  static const Tables t = [] {
    Tables built;
    for (const auto& e : detail::englishTexts()) built.main[e.key].en = e.text;
    for (const auto& e : detail::persianTexts()) built.main[e.key].fa = e.text;
    built.de = tableOf(detail::germanTexts());
    built.ar = tableOf(detail::arabicTexts());
    built.zh = tableOf(detail::chineseTexts());
    built.ru = tableOf(detail::russianTexts());
    return built;
  }();
  return t;
}

}  // namespace

std::string Tr(std::string_view key) {
  const Tables& t = tables();
  const std::string_view language = detail::currentCode();
  const auto main = t.main.find(key);
  if (main != t.main.end()) {
    const auto& own = language == "fa" ? main->second.fa : language == "en" ? main->second.en : std::nullopt;
    if (own) return std::string(*own);
  }
  if (const LanguageTable* extra = t.extra(language)) {
    if (const auto it = extra->find(key); it != extra->end()) return std::string(it->second);
  }
  if (main == t.main.end()) return std::string(key);
  if (main->second.en) return std::string(*main->second.en);
  if (main->second.fa) return std::string(*main->second.fa);
  return std::string(key);
}

}  // namespace korvane::i18n
