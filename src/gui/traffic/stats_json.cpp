#include "gui/traffic/stats_json.hpp"

#include "api/json_decode.hpp"
#include "base/format.hpp"

namespace korvane::traffic {

base::Result<std::optional<std::size_t>> firstJSONValueLength(std::string_view data) {
  const std::size_t begin = data.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::nullopt;
  if (data[begin] != '{' && data[begin] != '[') {
    return base::Fail(
        base::Fmt("invalid character %q looking for beginning of value", data.substr(begin, 1)));
  }
  // Brackets are only counted; the decoder checks that they pair up.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = begin; i < data.size(); ++i) {
    const char c = data[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return std::optional<std::size_t>(i + 1);
    }
  }
  return std::nullopt;
}

base::Result<trafficResp> parseTrafficResp(std::string_view json) {
  trafficResp out;
  auto st = api::DecodeJson(std::string(json), [&](api::JsonReader& r, const api::Json& root) {
    r.Object(root, "", [&](const api::Json& o) {
      r.Int(o, "up", out.up);
      r.Int(o, "down", out.down);
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

base::Result<connectionsResp> parseConnectionsResp(std::string_view json) {
  connectionsResp out;
  auto st = api::DecodeJson(std::string(json), [&](api::JsonReader& r, const api::Json& root) {
    r.Object(root, "", [&](const api::Json& o) {
      r.Int(o, "downloadTotal", out.downloadTotal);
      r.Int(o, "uploadTotal", out.uploadTotal);
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

}  // namespace korvane::traffic
