#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "base/format.hpp"
#include "urlparse/base64.hpp"
#include "urlparse/port.hpp"
#include "urlparse/urlparse.hpp"
#include "urlparse/vmess_body.hpp"

namespace korvane::urlparse {

base::Result<int> parseVMessPort(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n >= 1 && n <= 65535) return static_cast<int>(n);
    return base::Fail("vmess port invalid");
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 1 && n <= 65535) return static_cast<int>(n);
    return base::Fail("vmess port invalid");
  }
  if (value.is_number_float()) {
    const double n = value.get<double>();
    if (n >= 1 && n <= 65535 && std::floor(n) == n) return static_cast<int>(n);
    return base::Fail("vmess port invalid");
  }
  if (value.is_string()) return parsePortText(value.get_ref<const std::string&>());
  return base::Fail("vmess port invalid");
}

base::Result<VMess> parseVMess(const URL& url) {
  const std::string written = url.String();
  std::string_view text = written;
  if (text.starts_with("vmess://")) text.remove_prefix(8);

  const auto bytes = decodeAnyBase64(text);
  if (!bytes) return base::Fail(base::Errorf("vmess base64: %w", base::Error("invalid base64")));

  auto body = decodeVMessBody(*bytes);
  if (!body) return base::Fail(base::Errorf("vmess json: %w", body.error()));

  auto port = parseVMessPort(body->port);
  if (!port) return base::Fail(port.error());
  if (body->add.empty() || body->id.empty()) return base::Fail("vmess missing add/port/id");

  VMess out;
  out.ID = std::move(body->id);
  out.Host = std::move(body->add);
  out.Port = *port;
  out.Net = body->net.empty() ? "tcp" : std::move(body->net);
  out.Type = std::move(body->type);
  out.TLS = body->tls.empty() ? "none" : std::move(body->tls);
  out.Path = std::move(body->path);
  out.HostHeader = std::move(body->host);
  out.SNI = std::move(body->sni);
  out.Name = std::move(body->ps);
  return out;
}

}  // namespace korvane::urlparse
