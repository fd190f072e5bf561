// Small ASCII text helpers shared by every package.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::base {

// Without the ASCII white space (" \t\n\v\f\r") at both ends.
std::string_view TrimSpace(std::string_view s);

// Equal when ASCII letters are compared without regard to case.
bool EqualFold(std::string_view a, std::string_view b);

std::string ToLowerASCII(std::string_view s);

// The length of the well-formed UTF-8 sequence that starts at s[i] (1 for
// ASCII), or 0 when the bytes there are not one (overlong forms, surrogates
// and values past U+10FFFF included).
std::size_t UTF8SequenceLength(std::string_view s, std::size_t i);

}  // namespace korvane::base
