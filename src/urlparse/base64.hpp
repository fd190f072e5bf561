// Base64 as share links deliver it: any of the four common variants.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::urlparse {

// Standard padded, standard unpadded, URL-safe padded, URL-safe unpadded;
// then, for a length that is not a multiple of 4, the text padded with "="
// under the standard padded variant. Links are written by many tools, so the
// unused bits of the last character are ignored ("QR" reads as "A").
// Nullopt when the text does not decode.
std::optional<std::string> decodeAnyBase64(std::string_view text);

}  // namespace korvane::urlparse
