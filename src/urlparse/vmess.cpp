#include <array>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "base/format.hpp"
#include "urlparse/base64.hpp"
#include "urlparse/port.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::urlparse {
namespace {

// The members of a vmess body that are read; "port" may be any JSON value.
struct Body {
  std::string v, ps, add;
  nlohmann::ordered_json port;
  std::string id, net, type, tls, path, host, sni;
};

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string typeName(const nlohmann::ordered_json& value) {
  if (value.is_number()) return "number";
  if (value.is_boolean()) return "bool";
  return value.type_name();  // "object", "array", "string"
}

base::Result<Body> decodeBody(std::string_view bytes) {
  nlohmann::ordered_json doc;
  try {
    doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(e.what());
  }
  Body body;
  if (doc.is_null()) return body;
  if (!doc.is_object()) {
    return base::Fail(base::Fmt("cannot unmarshal %s into a vmess body", typeName(doc)));
  }
  const std::array<std::pair<const char*, std::string*>, 10> texts{{
      {"v", &body.v},
      {"ps", &body.ps},
      {"add", &body.add},
      {"id", &body.id},
      {"net", &body.net},
      {"type", &body.type},
      {"tls", &body.tls},
      {"path", &body.path},
      {"host", &body.host},
      {"sni", &body.sni},
  }};
  // Members in document order, so a later spelling of a key wins.
  for (const auto& [key, value] : doc.items()) {
    if (equalFold(key, "port")) {
      body.port = value;
      continue;
    }
    for (const auto& [name, field] : texts) {
      if (!equalFold(key, name)) continue;
      if (value.is_string()) {
        *field = value.get<std::string>();
      } else if (!value.is_null()) {
        return base::Fail(
            base::Fmt("cannot unmarshal %s into member %q of type string", typeName(value), name));
      }
      break;
    }
  }
  return body;
}

}  // namespace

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
  std::string text = url.String();
  if (text.starts_with("vmess://")) text.erase(0, 8);

  const auto bytes = decodeAnyBase64(text);
  if (!bytes) return base::Fail(base::Errorf("vmess base64: %w", base::Error("invalid base64")));

  auto body = decodeBody(*bytes);
  if (!body) return base::Fail(base::Errorf("vmess json: %w", body.error()));

  auto port = parseVMessPort(nlohmann::json(body->port));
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
