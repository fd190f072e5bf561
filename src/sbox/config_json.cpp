// The configuration records as JSON: one to_json and one from_json per
// record, members in the written order.
#include <nlohmann/json.hpp>

#include "base/format.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "sbox/config.hpp"

namespace korvane::sbox {

using Json = nlohmann::ordered_json;

namespace {

// Writing.

void putText(Json& j, const char* key, const std::string& value, bool always = false) {
  if (!value.empty() || always) j[key] = value;
}
void putInt(Json& j, const char* key, int value) {
  if (value != 0) j[key] = value;
}
void putFlag(Json& j, const char* key, bool value, bool always = false) {
  if (value || always) j[key] = value;
}
void putTexts(Json& j, const char* key, const std::vector<std::string>& values) {
  if (values.empty()) return;
  j[key] = values;
}
void putInts(Json& j, const char* key, const std::vector<int>& values) {
  if (!values.empty()) j[key] = values;
}
template <class T>
void putRecord(Json& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}
template <class T>
void putRecords(Json& j, const char* key, const std::vector<T>& values, bool always = false) {
  if (!values.empty() || always) j[key] = values;
}

// A value of a map member; object keys stay ascending as the map holds them.
Json anyValue(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      Json out = Json::object();
      for (const auto& [k, item] : v.items()) out.emplace(k, anyValue(item));
      return out;
    }
    case nlohmann::json::value_t::array: {
      Json out = Json::array();
      for (const auto& item : v) out.push_back(anyValue(item));
      return out;
    }
    case nlohmann::json::value_t::string:
      return v.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean:
      return v.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return v.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
      return v.get<std::uint64_t>();
    case nlohmann::json::value_t::number_float:
      return v.get<double>();
    default:
      return nullptr;
  }
}
void putMap(Json& j, const char* key, const JSONMap& map) {
  if (map.empty()) return;
  Json& object = j[key] = Json::object();
  for (const auto& [k, v] : map) object.emplace(k, anyValue(v));
}

// Reading. The first member of another JSON type than its field fails the
// whole document; null leaves a field as it is; unknown members are ignored.

struct MemberError {
  std::string path;  // grows outward as the error passes each level
  std::string type;
};

bool isInt(const Json& v) {
  if (!v.is_number_integer()) return false;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 0x7fffffff;
  const auto n = v.get<std::int64_t>();
  return n >= -0x7fffffffLL - 1 && n <= 0x7fffffff;
}

void readValue(const Json& v, std::string& out) {
  if (!v.is_string()) throw MemberError{"", "string"};
  out = v.get<std::string>();
}
void readValue(const Json& v, int& out) {
  if (!isInt(v)) throw MemberError{"", "integer"};
  out = v.get<int>();
}
void readValue(const Json& v, bool& out) {
  if (!v.is_boolean()) throw MemberError{"", "bool"};
  out = v.get<bool>();
}
void readValue(const Json& v, JSONMap& out) {
  if (!v.is_object()) throw MemberError{"", "object"};
  for (const auto& [k, item] : v.items()) out[k] = item;
}
void readValue(const Json& v, std::map<std::string, std::string>& out) {
  if (!v.is_object()) throw MemberError{"", "object"};
  for (const auto& [k, item] : v.items()) {
    try {
      readValue(item, out[k]);
    } catch (MemberError& e) {
      e.path = "." + k + e.path;
      throw;
    }
  }
}
// A record: its own from_json.
template <class T>
void readValue(const Json& v, T& out) {
  if (!v.is_object()) throw MemberError{"", "object"};
  from_json(v, out);
}
template <class T>
void readValue(const Json& v, std::optional<T>& out) {
  T value{};
  readValue(v, value);
  out = std::move(value);
}
template <class T>
void readValue(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) throw MemberError{"", "array"};
  for (std::size_t i = 0; i < v.size(); ++i) {
    T item{};
    try {
      readValue(v[i], item);
    } catch (MemberError& e) {
      e.path = base::Fmt("[%d]", i) + e.path;
      throw;
    }
    out.push_back(std::move(item));
  }
}

template <class T>
void read(const Json& obj, const char* key, T& out) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return;
  try {
    readValue(*it, out);
  } catch (MemberError& e) {
    e.path = std::string(".") + key + e.path;
    throw;
  }
}

}  // namespace

void to_json(Json& j, const Inbound& in) {
  j = Json::object();
  putText(j, "type", in.Type, true);
  putText(j, "listen", in.Listen);
  putInt(j, "listen_port", in.ListenPort);
  putText(j, "tag", in.Tag);
  putText(j, "interface_name", in.InterfaceName);
  putInt(j, "mtu", in.MTU);
  putTexts(j, "address", in.Address);
  putFlag(j, "auto_route", in.AutoRoute);
  putFlag(j, "strict_route", in.StrictRoute);
  putText(j, "stack", in.Stack);
}
void from_json(const Json& j, Inbound& in) {
  read(j, "type", in.Type);
  read(j, "listen", in.Listen);
  read(j, "listen_port", in.ListenPort);
  read(j, "tag", in.Tag);
  read(j, "interface_name", in.InterfaceName);
  read(j, "mtu", in.MTU);
  read(j, "address", in.Address);
  read(j, "auto_route", in.AutoRoute);
  read(j, "strict_route", in.StrictRoute);
  read(j, "stack", in.Stack);
}

void to_json(Json& j, const Transport& t) {
  j = Json::object();
  putText(j, "type", t.Type);
  putText(j, "path", t.Path);
  if (!t.Headers.empty()) {
    Json& headers = j["headers"] = Json::object();
    for (const auto& [k, v] : t.Headers) headers.emplace(k, v);
  }
  putTexts(j, "host", t.Host);
}
void from_json(const Json& j, Transport& t) {
  read(j, "type", t.Type);
  read(j, "path", t.Path);
  read(j, "headers", t.Headers);
  read(j, "host", t.Host);
}

void to_json(Json& j, const UTLS& u) {
  j = Json::object();
  putFlag(j, "enabled", u.Enabled, true);
  putText(j, "fingerprint", u.Fingerprint, true);
}
void from_json(const Json& j, UTLS& u) {
  read(j, "enabled", u.Enabled);
  read(j, "fingerprint", u.Fingerprint);
}

void to_json(Json& j, const Reality& r) {
  j = Json::object();
  putFlag(j, "enabled", r.Enabled, true);
  putText(j, "public_key", r.PublicKey, true);
  putText(j, "short_id", r.ShortID);
}
void from_json(const Json& j, Reality& r) {
  read(j, "enabled", r.Enabled);
  read(j, "public_key", r.PublicKey);
  read(j, "short_id", r.ShortID);
}

void to_json(Json& j, const TLS& tls) {
  j = Json::object();
  putFlag(j, "enabled", tls.Enabled, true);
  putText(j, "server_name", tls.ServerName);
  putFlag(j, "insecure", tls.Insecure);
  putRecord(j, "utls", tls.UTLS);
  putRecord(j, "reality", tls.Reality);
}
void from_json(const Json& j, TLS& tls) {
  read(j, "enabled", tls.Enabled);
  read(j, "server_name", tls.ServerName);
  read(j, "insecure", tls.Insecure);
  read(j, "utls", tls.UTLS);
  read(j, "reality", tls.Reality);
}

void to_json(Json& j, const Outbound& ob) {
  j = Json::object();
  putText(j, "type", ob.Type, true);
  putText(j, "tag", ob.Tag);
  putText(j, "server", ob.Server);
  putInt(j, "server_port", ob.ServerPort);
  putText(j, "uuid", ob.UUID);
  putText(j, "security", ob.Security);
  putText(j, "flow", ob.Flow);
  putRecord(j, "transport", ob.Transport);
  putRecord(j, "tls", ob.TLS);
}
void from_json(const Json& j, Outbound& ob) {
  read(j, "type", ob.Type);
  read(j, "tag", ob.Tag);
  read(j, "server", ob.Server);
  read(j, "server_port", ob.ServerPort);
  read(j, "uuid", ob.UUID);
  read(j, "security", ob.Security);
  read(j, "flow", ob.Flow);
  read(j, "transport", ob.Transport);
  read(j, "tls", ob.TLS);
}

void to_json(Json& j, const RouteRule& rule) {
  j = Json::object();
  putTexts(j, "inbound", rule.Inbound);
  putText(j, "outbound", rule.Outbound);
  putText(j, "action", rule.Action);
  putTexts(j, "domain", rule.Domain);
  putTexts(j, "ip_cidr", rule.IPCIDR);
  putTexts(j, "network", rule.Network);
  putInts(j, "port", rule.Port);
  putTexts(j, "process_name", rule.ProcessName);
  putTexts(j, "process_path", rule.ProcessPath);
}
void from_json(const Json& j, RouteRule& rule) {
  read(j, "inbound", rule.Inbound);
  read(j, "outbound", rule.Outbound);
  read(j, "action", rule.Action);
  read(j, "domain", rule.Domain);
  read(j, "ip_cidr", rule.IPCIDR);
  read(j, "network", rule.Network);
  read(j, "port", rule.Port);
  read(j, "process_name", rule.ProcessName);
  read(j, "process_path", rule.ProcessPath);
}

void to_json(Json& j, const Route& route) {
  j = Json::object();
  putFlag(j, "auto_detect_interface", route.AutoDetectInterface);
  putText(j, "final", route.Final);
  if (!route.DefaultDomainResolver.is_null())
    j["default_domain_resolver"] = anyValue(route.DefaultDomainResolver);
  putRecords(j, "rules", route.Rules);
}
void from_json(const Json& j, Route& route) {
  read(j, "auto_detect_interface", route.AutoDetectInterface);
  read(j, "final", route.Final);
  if (const auto it = j.find("default_domain_resolver"); it != j.end()) route.DefaultDomainResolver = *it;
  read(j, "rules", route.Rules);
}

void to_json(Json& j, const Config& config) {
  j = Json::object();
  putMap(j, "log", config.Log);
  putRecords(j, "inbounds", config.Inbounds);
  putRecords(j, "outbounds", config.Outbounds, true);
  putRecord(j, "route", config.Route);
  putMap(j, "dns", config.DNS);
  putMap(j, "ntp", config.NTP);
  putMap(j, "experimental", config.Experimental);
}
void from_json(const Json& j, Config& config) {
  read(j, "log", config.Log);
  read(j, "inbounds", config.Inbounds);
  read(j, "outbounds", config.Outbounds);
  read(j, "route", config.Route);
  read(j, "dns", config.DNS);
  read(j, "ntp", config.NTP);
  read(j, "experimental", config.Experimental);
}

namespace {

// Texts that are not UTF-8 (a link may percent-encode any byte) get U+FFFD
// per stray byte, as the engine's own reader would take them.
Json withValidUTF8(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      Json out = Json::object();
      for (const auto& [k, item] : v.items()) out.emplace(base::ToValidUTF8(k), withValidUTF8(item));
      return out;
    }
    case Json::value_t::array: {
      Json out = Json::array();
      for (const auto& item : v) out.push_back(withValidUTF8(item));
      return out;
    }
    case Json::value_t::string:
      return base::ToValidUTF8(v.get_ref<const std::string&>());
    default:
      return v;
  }
}

}  // namespace

base::Result<std::string> EncodeConfig(const Config& config) {
  const Json doc = config;
  try {
    return doc.dump(2) + "\n";
  } catch (const nlohmann::json::type_error&) {
    // Only texts that are not UTF-8 make the dump fail; it is the rare case.
  }
  try {
    return withValidUTF8(doc).dump(2) + "\n";
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(base::JsonErrorText(e));
  }
}

base::Result<Config> DecodeConfig(std::string_view text) {
  auto doc = base::ParseJson(text);
  if (!doc) return base::Fail(doc.error());
  Config config;
  if (doc->is_null()) return config;
  if (!doc->is_object()) return base::Fail("the document is not a JSON object");
  try {
    from_json(*doc, config);
  } catch (const MemberError& e) {
    return base::Fail(base::Fmt("member config%s is not of type %s", e.path, e.type));
  }
  return config;
}

}  // namespace korvane::sbox
