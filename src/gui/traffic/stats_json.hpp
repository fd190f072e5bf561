// The engine's statistics answers. /traffic never ends (one object per
// second), so its reader takes only the first complete JSON value of what
// has arrived.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace korvane::traffic {

// The current rates, bytes per second.
struct trafficResp {
  std::int64_t up = 0;
  std::int64_t down = 0;
};

// The totals since the engine started.
struct connectionsResp {
  std::int64_t downloadTotal = 0;
  std::int64_t uploadTotal = 0;
};

// The length of the first complete JSON object or array at the start of
// data (leading white space included); none while it is still incomplete; an
// error when data cannot begin one. A reader of a streamed body stops as
// soon as this gives a length.
base::Result<std::optional<std::size_t>> firstJSONValueLength(std::string_view data);

// One JSON object decoded (members matched in any letter case, unknown ones
// ignored, a wrong type fails).
base::Result<trafficResp> parseTrafficResp(std::string_view json);
base::Result<connectionsResp> parseConnectionsResp(std::string_view json);

}  // namespace korvane::traffic
