// Share links of the vless and vmess schemes turned into typed records. Pure:
// no input or output, no state; every function may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "urlparse/url.hpp"

namespace korvane::urlparse {

// A vless link; an empty text means the link did not give the value.
struct Vless {
  std::string ID{};
  std::string Host{};  // without the brackets of an IPv6 literal
  int Port = 0;
  std::string Type{};  // "tcp" when the link gives none
  std::string Path{};
  std::string Security{};  // "tls", "reality" or anything else for none
  std::string SNI{};
  std::string ALPN{};
  std::string HostHeader{};
  std::string Name{};
  std::string PublicKey{};
  std::string ShortID{};
  std::string Fingerprint{};
  std::string Flow{};

  bool operator==(const Vless&) const = default;
};

// A vmess link, from its base64 JSON body.
struct VMess {
  std::string ID{};
  std::string Host{};
  int Port = 0;
  std::string Net{};  // "tcp" when the body gives none
  std::string Type{};
  std::string TLS{};  // "none" when the body gives none
  std::string Path{};
  std::string HostHeader{};
  std::string SNI{};
  std::string Name{};

  bool operator==(const VMess&) const = default;
};

// A parsed link: ask for the concrete record with std::get_if.
using Link = std::variant<Vless, VMess>;

// Parses one share link; on failure there is no record.
base::Result<Link> ParseLink(std::string_view text);

// The scheme parsers behind ParseLink.
base::Result<Vless> parseVless(const URL& url);
base::Result<VMess> parseVMess(const URL& url);

// The port member of a vmess body: a whole number or a digit text, 1..65535.
base::Result<int> parseVMessPort(const nlohmann::json& value);

// What every link kind has in common, for callers that only dial the server.
const std::string& LinkHost(const Link& link);
int LinkPort(const Link& link);

}  // namespace korvane::urlparse
