#include <string>

#include "urlparse/port.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::urlparse {
namespace {

const std::string& firstValue(const QueryValues& query, std::string_view key) {
  static const std::string kEmpty;
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return kEmpty;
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

  const QueryValues query = parseQuery(url.RawQuery);
  out.Type = firstValue(query, "type");
  if (out.Type.empty()) out.Type = "tcp";
  // Panels often escape the path twice; a second decoding that fails leaves
  // no path rather than a half-decoded one.
  out.Path = queryUnescape(firstValue(query, "path")).value_or("");
  out.Security = firstValue(query, "security");
  out.SNI = firstValue(query, "sni");
  out.ALPN = firstValue(query, "alpn");
  out.HostHeader = firstValue(query, "host");
  out.Name = url.Fragment;
  out.PublicKey = firstValue(query, "pbk");
  out.ShortID = firstValue(query, "sid");
  out.Fingerprint = firstValue(query, "fp");
  out.Flow = firstValue(query, "flow");
  return out;
}

}  // namespace korvane::urlparse
