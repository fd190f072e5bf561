#include <algorithm>
#include <array>
#include <atomic>

#include "base/format.hpp"
#include "gui/i18n/language_index.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::i18n {

namespace {

constexpr std::array<std::string_view, 6> kLanguages = {"fa", "ar", "en", "de", "ru", "zh"};

// An index into kLanguages; an atomic so background tasks may call Tr while
// the UI thread switches languages.
std::atomic<std::size_t> current{0};

}  // namespace

std::span<const std::string_view> SupportedLanguages() { return kLanguages; }

bool IsSupportedLanguage(std::string_view code) {
  return std::find(kLanguages.begin(), kLanguages.end(), code) != kLanguages.end();
}

std::string_view detail::currentCode() { return kLanguages[current.load(std::memory_order_relaxed)]; }

Language currentLanguage() { return Language(detail::currentCode()); }

base::Status setCurrentLanguage(std::string_view code) {
  const auto it = std::find(kLanguages.begin(), kLanguages.end(), code);
  if (it == kLanguages.end()) return base::Fail(base::Fmt("unsupported language %q", code));
  current.store(static_cast<std::size_t>(it - kLanguages.begin()), std::memory_order_relaxed);
  return {};
}

bool IsRightToLeft(std::string_view language) { return language == "fa" || language == "ar"; }

bool isRightToLeft() { return IsRightToLeft(detail::currentCode()); }

}  // namespace korvane::i18n
