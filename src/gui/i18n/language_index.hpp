// The current language's code without a copy, for the package's own hot
// paths (Tr, FormatBidi). Package-internal.
#pragma once

#include <string_view>

namespace korvane::i18n::detail {

std::string_view currentCode();  // one of the six codes; any thread

}  // namespace korvane::i18n::detail
