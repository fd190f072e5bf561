#pragma once

#include <string>
#include <string_view>

namespace korvane::api {

// Appends text as a JSON string: quote and backslash escaped, \b \f \n \r \t
// in short form, other control characters and "<", ">", "&", U+2028, U+2029
// as \u00xx-style escapes with lower-case hex, and every byte that is not
// part of valid UTF-8 as the escape for U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace korvane::api
