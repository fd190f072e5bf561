#include "gui/i18n/tables.hpp"

namespace korvane::i18n::detail {

std::span<const Entry> textsOf(std::string_view language) {
  if (language == "fa") return persianTexts();
  if (language == "en") return englishTexts();
  if (language == "de") return germanTexts();
  if (language == "ar") return arabicTexts();
  if (language == "zh") return chineseTexts();
  if (language == "ru") return russianTexts();
  return {};
}

}  // namespace korvane::i18n::detail
