// Small text helpers shared by every package.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::base {

// Without the white space at both ends: ASCII " \t\n\v\f\r" and the
// Unicode White_Space characters in UTF-8 (U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view TrimSpace(std::string_view s);

// Equal when ASCII letters are compared without regard to case.
bool EqualFold(std::string_view a, std::string_view b);

std::string ToLowerASCII(std::string_view s);

// The length of the well-formed UTF-8 sequence that starts at s[i] (1 for
// ASCII), or 0 when the bytes there are not one (overlong forms, surrogates
// and values past U+10FFFF included).
std::size_t UTF8SequenceLength(std::string_view s, std::size_t i);

// s with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, one replacement per byte.
std::string ToValidUTF8(std::string_view s);

}  // namespace korvane::base
