#pragma once

#include <string>

#include "api/transport.hpp"
#include "base/error.hpp"

namespace korvane::api {

// The whole body, gunzipped when "Content-Encoding" (trimmed, any letter
// case) says gzip. A null response is "empty response body".
base::Result<std::string> readResponseBody(const Response* response);

}  // namespace korvane::api
