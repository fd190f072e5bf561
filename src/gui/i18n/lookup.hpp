// The tables behind Tr and the lookup order over them. Package-internal;
// split from the current language so the order can be checked on small
// tables.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gui/i18n/tables.hpp"

namespace korvane::i18n::detail {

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
};

struct TextLists {
  std::span<const Entry> en, fa, de, ar, zh, ru;
};
Tables buildTables(const TextLists& lists);

// The language's own text, else English, else Persian, else the key.
std::string lookup(const Tables& tables, std::string_view language, std::string_view key);

// The language's own text of key, without falling back to another language.
std::optional<std::string_view> ownText(const Tables& tables, std::string_view language,
                                        std::string_view key);

// The tables of the built-in lists, built on first use and read-only after.
const Tables& builtinTables();

}  // namespace korvane::i18n::detail
