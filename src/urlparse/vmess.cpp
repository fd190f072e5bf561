#include <array>
#include <cmath>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/format.hpp"
#include "urlparse/base64.hpp"
#include "urlparse/port.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::urlparse {
namespace {

// The members of a vmess body that are read; "port" may be any JSON value
// (containers are kept empty: only their type matters).
struct Body {
  std::string v, ps, add;
  nlohmann::json port;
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

// Decodes the body straight from the parser's events, without building a
// document: members are matched without regard to letter case, in document
// order (so a later spelling wins), unknown ones skipped whatever they hold.
class BodyReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit BodyReader(Body& body) : body_(body) {}

  bool null() override { return scalar(nullptr, "null"); }
  bool boolean(bool v) override { return scalar(v, "bool"); }
  bool number_integer(number_integer_t v) override { return scalar(v, "number"); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v, "number"); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(v, "number"); }
  bool string(string_t& v) override {
    if (depth_ > 1) return true;
    if (depth_ == 0) return topLevel("string");
    if (portMember_) {
      body_.port = std::move(v);
    } else if (text_) {
      *text_ = std::move(v);
    }
    return true;
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(nlohmann::json::object(), "object"); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(nlohmann::json::array(), "array"); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ != 1) return true;
    portMember_ = equalFold(k, "port");
    text_ = nullptr;
    name_ = nullptr;
    for (const auto& [name, field] : texts()) {
      if (equalFold(k, name)) {
        text_ = field;
        name_ = name;
        break;
      }
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) override {
    error_ = e.what();
    return false;
  }

  const std::string& Error() const { return error_; }

 private:
  std::array<std::pair<const char*, std::string*>, 10> texts() const {
    return {{{"v", &body_.v},
             {"ps", &body_.ps},
             {"add", &body_.add},
             {"id", &body_.id},
             {"net", &body_.net},
             {"type", &body_.type},
             {"tls", &body_.tls},
             {"path", &body_.path},
             {"host", &body_.host},
             {"sni", &body_.sni}}};
  }

  template <class T>
  bool scalar(T value, const char* typeName) {
    if (depth_ != 1) return depth_ > 1 || topLevel(typeName);
    if (portMember_) {
      body_.port = value;
    } else if (text_ && !std::is_same_v<T, std::nullptr_t>) {
      return mistyped(typeName);
    }
    return true;
  }
  bool open(nlohmann::json empty, const char* typeName) {
    if (depth_ == 0 && !empty.is_object()) return topLevel(typeName);
    if (depth_ == 1) {
      if (portMember_) body_.port = std::move(empty);
      if (text_) return mistyped(typeName);
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool mistyped(const char* typeName) {
    error_ = base::Fmt("cannot unmarshal %s into member %q of type string", typeName, name_);
    return false;
  }
  bool topLevel(const char* typeName) {
    // A bare null is an empty body; any other bare value is not a body.
    if (depth_ == 0 && std::string_view(typeName) == "null") return true;
    error_ = base::Fmt("cannot unmarshal %s into a vmess body", typeName);
    return false;
  }

  Body& body_;
  int depth_ = 0;
  bool portMember_ = false;
  std::string* text_ = nullptr;
  const char* name_ = nullptr;
  std::string error_;
};

base::Result<Body> decodeBody(std::string_view bytes) {
  Body body;
  BodyReader reader(body);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader);
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(e.what());
  }
  if (!ok) return base::Fail(reader.Error().empty() ? "invalid vmess body" : reader.Error());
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
