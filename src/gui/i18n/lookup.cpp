#include "gui/i18n/lookup.hpp"

namespace korvane::i18n::detail {

namespace {

LanguageTable tableOf(std::span<const Entry> entries) {
  LanguageTable table;
  for (const auto& e : entries) table.emplace(e.key, e.text);
  return table;
}

const LanguageTable* extraTable(const Tables& t, std::string_view language) {
  if (language == "de") return &t.de;
  if (language == "ar") return &t.ar;
  if (language == "zh") return &t.zh;
  if (language == "ru") return &t.ru;
  return nullptr;
}

}  // namespace

Tables buildTables(const TextLists& lists) {
  Tables built;
  for (const auto& e : lists.en) built.main[e.key].en = e.text;
  for (const auto& e : lists.fa) built.main[e.key].fa = e.text;
  built.de = tableOf(lists.de);
  built.ar = tableOf(lists.ar);
  built.zh = tableOf(lists.zh);
  built.ru = tableOf(lists.ru);
  return built;
}

std::optional<std::string_view> ownText(const Tables& t, std::string_view language, std::string_view key) {
  if (language == "fa" || language == "en") {
    const auto main = t.main.find(key);
    if (main == t.main.end()) return std::nullopt;
    return language == "fa" ? main->second.fa : main->second.en;
  }
  if (const LanguageTable* extra = extraTable(t, language)) {
    if (const auto it = extra->find(key); it != extra->end()) return it->second;
  }
  return std::nullopt;
}

std::string lookup(const Tables& t, std::string_view language, std::string_view key) {
  if (const auto own = ownText(t, language, key)) return std::string(*own);
  const auto main = t.main.find(key);
  if (main == t.main.end()) return std::string(key);
  if (main->second.en) return std::string(*main->second.en);
  if (main->second.fa) return std::string(*main->second.fa);
  return std::string(key);
}

const Tables& builtinTables() {
  static const Tables t = buildTables(
      {englishTexts(), persianTexts(), germanTexts(), arabicTexts(), chineseTexts(), russianTexts()});
  return t;
}

}  // namespace korvane::i18n::detail
