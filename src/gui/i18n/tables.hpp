// The text lists behind Tr: one per language, each a key -> text list in the
// order of the English one. Read-only data; package-internal.
#pragma once

#include <span>
#include <string_view>

namespace korvane::i18n::detail {

struct Entry {
  std::string_view key;
  std::string_view text;
};

std::span<const Entry> englishTexts();  // also the list of every key
std::span<const Entry> persianTexts();
std::span<const Entry> germanTexts();
std::span<const Entry> arabicTexts();
std::span<const Entry> chineseTexts();
std::span<const Entry> russianTexts();

// The list of a language code; empty for a code outside the six.
std::span<const Entry> textsOf(std::string_view language);

}  // namespace korvane::i18n::detail
