#include "gui/i18n/tr.hpp"

#include "gui/i18n/language_index.hpp"
#include "gui/i18n/lookup.hpp"

namespace korvane::i18n {

std::string Tr(std::string_view key) {
  return detail::lookup(detail::builtinTables(), detail::currentCode(), key);
}

}  // namespace korvane::i18n
