#include <string>

#include "urlparse/port.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::urlparse {
namespace {

// The first value of key, moved out of the query.
std::string takeFirst(QueryValues& query, std::string_view key) {
  for (auto& [k, v] : query) {
    if (k == key) return std::move(v);
  }
  return {};
}

}  // namespace

base::Result<Vless> parseVless(const URL& url) {
  if (!url.User || url.User->Username.empty()) return base::Fail("VLESS id (uuid) missing before @");
  Vless out;
  out.ID = url.User->Username;

  out.Host = url.Hostname();
  const std::string port = url.Port();
  if (out.Host.empty()) return base::Fail("host missing");
  if (port.empty()) return base::Fail("port missing");
  auto number = parsePortText(port);
  if (!number) return base::Fail(number.error());
  out.Port = *number;

  QueryValues query = parseQuery(url.RawQuery);
  out.Type = takeFirst(query, "type");
  if (out.Type.empty()) out.Type = "tcp";
  // Panels often escape the path twice; a second decoding that fails leaves
  // no path rather than a half-decoded one.
  out.Path = queryUnescape(takeFirst(query, "path")).value_or("");
  out.Security = takeFirst(query, "security");
  out.SNI = takeFirst(query, "sni");
  out.ALPN = takeFirst(query, "alpn");
  out.HostHeader = takeFirst(query, "host");
  out.Name = url.Fragment;
  out.PublicKey = takeFirst(query, "pbk");
  out.ShortID = takeFirst(query, "sid");
  out.Fingerprint = takeFirst(query, "fp");
  out.Flow = takeFirst(query, "flow");
  return out;
}

}  // namespace korvane::urlparse
