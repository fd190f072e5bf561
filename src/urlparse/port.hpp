// The port rule shared by vless authorities and vmess text ports.
#pragma once

#include <string_view>

#include "base/error.hpp"

namespace korvane::urlparse {

// ASCII digits only ("invalid port"), value 1..65535 ("invalid port range";
// an empty text counts as 0).
base::Result<int> parsePortText(std::string_view text);

}  // namespace korvane::urlparse
