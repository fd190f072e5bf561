// RFC 4648 base64 as share links deliver it: any of the four common variants.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::urlparse {

enum class Base64Alphabet { Standard, URLSafe };

// Strict about padding: a padded decode wants whole quanta with "=" only at
// the end; an unpadded one refuses "=". Nullopt when the text does not decode.
std::optional<std::string> decodeBase64(std::string_view text, Base64Alphabet alphabet, bool padded);

// Standard padded, standard unpadded, URL-safe padded, URL-safe unpadded;
// then, for a length that is not a multiple of 4, the text padded with "="
// under the standard padded variant.
std::optional<std::string> decodeAnyBase64(std::string_view text);

}  // namespace korvane::urlparse
