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

// Finds where the first JSON object or array of a growing body ends,
// looking at each byte once however the body arrives.
class FirstJSONValue {
 public:
  // Scans body from where the last call stopped (body must start with
  // what was given before). The length of the first value with the white
  // space before it once it is complete; none while it is not; an error
  // when the body cannot begin one.
  base::Result<std::optional<std::size_t>> Scan(std::string_view body);

 private:
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool started_ = false;
  bool inString_ = false;
  bool escaped_ = false;
  std::optional<std::size_t> end_;
};

// FirstJSONValue over the whole of data at once.
base::Result<std::optional<std::size_t>> firstJSONValueLength(std::string_view data);

// One JSON object decoded (members matched in any letter case, unknown ones
// ignored, a wrong type fails).
base::Result<trafficResp> parseTrafficResp(std::string_view json);
base::Result<connectionsResp> parseConnectionsResp(std::string_view json);

}  // namespace korvane::traffic
