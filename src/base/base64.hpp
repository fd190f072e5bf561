// RFC 4648 base64 in the standard and the URL-safe alphabet. Every caller
// names the variant it accepts, so two readers of the same text cannot
// silently disagree.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace korvane::base {

enum class Base64Alphabet { Standard, URLSafe };
enum class Base64Padding { Padded, Unpadded };
// Whether the unused low bits of the last character must be zero ("QR"
// carries the bits of "A" and four more).
enum class Base64TrailingBits { MustBeZero, Ignored };

struct Base64Variant {
  Base64Alphabet Alphabet = Base64Alphabet::Standard;
  Base64Padding Padding = Base64Padding::Padded;
  Base64TrailingBits TrailingBits = Base64TrailingBits::MustBeZero;
};

std::string Base64Encode(std::string_view bytes, Base64Variant variant);

// A padded variant wants whole quanta of four with at most two "=" at the
// very end; an unpadded one refuses "=". A length of 4n+1 never decodes.
// Fails with "illegal base64 data at input byte N".
Result<std::string> Base64Decode(std::string_view text, Base64Variant variant);

}  // namespace korvane::base
