// The JSON body of a vmess link, decoded in one pass without building a
// document (the library's tree builder costs more than the rest of the link).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace korvane::urlparse {

// The members that are read; "port" may be any JSON value (containers are
// kept empty: only their type matters).
struct VMessBody {
  std::string v, ps, add;
  nlohmann::json port;
  std::string id, net, type, tls, path, host, sni;
};

// Strict RFC 8259 JSON (UTF-8 text, no trailing data). Members are matched
// without regard to letter case, in document order (a later spelling wins);
// unknown members are skipped whatever they hold; null leaves a text empty;
// a known text member of another JSON type fails. A bare null is an empty
// body; any other bare value fails.
base::Result<VMessBody> decodeVMessBody(std::string_view text);

}  // namespace korvane::urlparse
