#include <string>

#include "gui/i18n/language_index.hpp"
#include "gui/i18n/lookup.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::i18n {

namespace {

std::string_view suffixOf(PluralCategory c) {
  switch (c) {
    case PluralCategory::Zero:
      return "#zero";
    case PluralCategory::One:
      return "#one";
    case PluralCategory::Two:
      return "#two";
    case PluralCategory::Few:
      return "#few";
    case PluralCategory::Many:
      return "#many";
    case PluralCategory::Other:
      break;
  }
  return {};
}

}  // namespace

PluralCategory PluralCategoryOf(std::string_view language, std::int64_t n) {
  // The magnitude in unsigned arithmetic, so the most negative value has one.
  const std::uint64_t i = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::uint64_t mod10 = i % 10, mod100 = i % 100;
  if (language == "en" || language == "de") return i == 1 ? PluralCategory::One : PluralCategory::Other;
  if (language == "ru") {
    if (mod10 == 1 && mod100 != 11) return PluralCategory::One;
    if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) return PluralCategory::Few;
    return PluralCategory::Many;
  }
  if (language == "ar") {
    if (i == 0) return PluralCategory::Zero;
    if (i == 1) return PluralCategory::One;
    if (i == 2) return PluralCategory::Two;
    if (mod100 >= 3 && mod100 <= 10) return PluralCategory::Few;
    if (mod100 >= 11) return PluralCategory::Many;
    return PluralCategory::Other;
  }
  return PluralCategory::Other;
}

std::string TrPlural(std::string_view key, std::int64_t n) {
  const std::string_view language = detail::currentCode();
  const std::string_view suffix = suffixOf(PluralCategoryOf(language, n));
  if (!suffix.empty()) {
    const std::string formKey = std::string(key) + std::string(suffix);
    if (const auto form = detail::ownText(detail::builtinTables(), language, formKey))
      return std::string(*form);
  }
  return Tr(key);
}

}  // namespace korvane::i18n
