#include "gui/traffic/stats_json.hpp"

#include "base/json.hpp"
#include "base/format.hpp"

namespace korvane::traffic {

base::Result<std::optional<std::size_t>> FirstJSONValue::Scan(std::string_view body) {
  if (end_) return end_;
  // Brackets are only counted; the decoder checks that they pair up.
  for (; pos_ < body.size(); ++pos_) {
    const char c = body[pos_];
    if (!started_) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if (c != '{' && c != '[') {
        return base::Fail(
            base::Fmt("invalid character %q looking for beginning of value", body.substr(pos_, 1)));
      }
      started_ = true;
    }
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
    } else if (c == '"') {
      inString_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if ((c == '}' || c == ']') && --depth_ == 0) {
      end_ = pos_ + 1;
      return end_;
    }
  }
  return std::nullopt;
}

base::Result<std::optional<std::size_t>> firstJSONValueLength(std::string_view data) {
  return FirstJSONValue().Scan(data);
}

base::Result<trafficResp> parseTrafficResp(std::string_view json) {
  trafficResp out;
  auto st = base::DecodeJson(std::string(json), [&](base::JsonReader& r, const base::Json& root) {
    r.Object(root, "", [&](const base::Json& o) {
      r.Int(o, "up", out.up);
      r.Int(o, "down", out.down);
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

base::Result<connectionsResp> parseConnectionsResp(std::string_view json) {
  connectionsResp out;
  auto st = base::DecodeJson(std::string(json), [&](base::JsonReader& r, const base::Json& root) {
    r.Object(root, "", [&](const base::Json& o) {
      r.Int(o, "downloadTotal", out.downloadTotal);
      r.Int(o, "uploadTotal", out.uploadTotal);
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

}  // namespace korvane::traffic
