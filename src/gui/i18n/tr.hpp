// Translated texts, number and time formats and the text direction of the
// current language. Qt-free: the Qt side of the direction helpers lives in
// gui/i18n_qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/format.hpp"

namespace korvane::i18n {

// A two-letter language code: "fa", "en", "de", "ar", "zh" or "ru".
using Language = std::string;

// The six codes in the order of the language menu: fa, ar, en, de, ru, zh.
std::span<const std::string_view> SupportedLanguages();
bool IsSupportedLanguage(std::string_view code);

// The process-wide language, "fa" at start. Any thread may read it; only the
// UI thread writes it. Setting a code outside the six fails and keeps the
// current language.
Language currentLanguage();
base::Status setCurrentLanguage(std::string_view code);

// The text of key in the current language: the language's own text, else
// the English one, else the Persian one; a key no table holds comes back
// unchanged. Any thread.
std::string Tr(std::string_view key);

// The plural categories of the languages' counting rules.
enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The category of the whole number n in language: English and German count
// one/other, Russian one/few/many, Arabic zero/one/two/few/many/other;
// Persian, Chinese and unknown codes use one form (Other). A negative number
// counts as its magnitude.
PluralCategory PluralCategoryOf(std::string_view language, std::int64_t n);

// The form of a counted key for n in the current language. A counted key's
// own text is its "other" form; its other forms sit beside it as
// "key#zero", "key#one", "key#two", "key#few" and "key#many". A form the
// current language lacks is its "other" form, never another language's.
// Any thread.
std::string TrPlural(std::string_view key, std::int64_t n);

// TrPlural's form formatted with n as its first argument, then args:
// TrCount("ui.days.format", 1) -> "1 day". A form may leave the number out
// (Arabic "يوم واحد"). Any thread.
template <class... A>
std::string TrCount(std::string_view key, std::int64_t n, const A&... args) {
  return base::Fmt(TrPlural(key, n), n, args...);
}

// Fixed-point with precision decimals, then trailing zeros and a trailing
// point dropped: (2, 12.50) -> "12.5", (2, 3.0) -> "3", (2, 0.004) -> "0".
// Always Latin digits and a point, whatever the C locale says.
std::string formatDecimal(int precision, double number);

// "12.5 GiB" in the current language, isolated for right-to-left languages.
std::string FormatGiB(double gib);

// Days, hours or minutes left ("1 day", "5 hours", "2 minutes"), counted
// with the language's plural forms, or the expired text for a span of zero
// or less; isolated for right-to-left.
std::string FormatDuration(std::chrono::nanoseconds span);

// In Persian and Arabic, wraps every run of Latin letters, digits and
// punctuation such as "1.1.1.1, 8.8.8.8" or "[2001:db8::1]:443" in U+2066
// ... U+2069 so it keeps its left-to-right order; a span already inside
// U+2066 ... U+2069 is left as it is. Other languages get the text back
// unchanged.
std::string FormatBidi(std::string_view text);

// base::Fmt of format and args, for a text whose arguments come from
// outside (an error, a server name): in Persian and Arabic each argument is
// isolated whole, U+2066 ... U+2069 (or U+2068 ... U+2069, first strong
// decides, when it holds right-to-left letters), so punctuation such as
// "dial tcp [2001:db8::1]:443: i/o timeout" cannot tear it apart, and the
// rest goes through FormatBidi. Other languages get base::Fmt unchanged.
std::string FormatBidiArgs(std::string_view format, const std::vector<base::FmtArg>& args);
template <class... A>
std::string FormatBidiArgs(std::string_view format, const A&... args) {
  return FormatBidiArgs(format, std::vector<base::FmtArg>{base::FmtArg(args)...});
}

// Right-to-left means exactly "fa" and "ar".
bool IsRightToLeft(std::string_view language);
bool isRightToLeft();  // of the current language

// Alignments in screen terms: the GUI keeps the toolkit's own layout
// direction left-to-right and mirrors rows itself, so Leading is the left
// edge and Trailing the right edge in every language. Persian and Arabic
// texts read the same in left-to-right and right-to-left paragraphs, except
// the Persian forms given in left-to-right drawing order (the DNS switch
// texts, the App VPN title, the size and time formats): draw those in a
// left-to-right paragraph, as Qt does for the left-to-right layout direction.
enum class TextAlign { Leading, Center, Trailing };

// Trailing for right-to-left languages, leading otherwise. The alignment of
// direction-aware labels and of every icon-button and toggle tooltip.
TextAlign textAlignForLanguage();

// The two members of a trailing box, in screen order from left to right:
// right-to-left gives {Spacer, Widget}, otherwise {Widget, Spacer}.
enum class RowMember { Spacer, Widget };
struct RowOrder {
  RowMember first;
  RowMember second;
};
RowOrder trailingBoxOrder();

}  // namespace korvane::i18n
