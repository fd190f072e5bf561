// Strict base64 in the standard alphabet, padded or unpadded as asked.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace korvane::api {

std::string Base64Encode(std::string_view bytes, bool pad);

// Fails on characters outside the alphabet, on padding that does not match
// `pad`, and on non-zero trailing bits.
base::Result<std::string> Base64Decode(std::string_view text, bool pad);

}  // namespace korvane::api
