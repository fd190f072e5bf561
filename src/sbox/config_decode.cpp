#include "base/format.hpp"
#include "sbox/config.hpp"

namespace korvane::sbox {
namespace {

using nlohmann::json;

// Reads the members of one object into typed fields; the first member of the
// wrong JSON type fails the whole decoding. Null leaves a field as it is.
class Members {
 public:
  Members(const json& obj, std::string where) : obj_(obj), where_(std::move(where)) {}

  void Text(const char* key, std::string& out) {
    if (const json* v = find(key, json::value_t::string, "string")) out = v->get<std::string>();
  }
  void Int(const char* key, int& out) {
    const json* v = find(key, json::value_t::number_integer, "integer");
    if (v) out = v->get<int>();
  }
  void Flag(const char* key, bool& out) {
    if (const json* v = find(key, json::value_t::boolean, "bool")) out = v->get<bool>();
  }
  void Any(const char* key, json& out) {
    if (const auto it = obj_.find(key); it != obj_.end()) out = *it;
  }
  void Map(const char* key, JSONMap& out) {
    if (const json* v = find(key, json::value_t::object, "object")) {
      for (const auto& [k, val] : v->items()) out[k] = val;
    }
  }
  void TextMap(const char* key, std::map<std::string, std::string>& out) {
    if (const json* v = find(key, json::value_t::object, "object")) {
      for (const auto& [k, val] : v->items()) {
        if (!val.is_string()) return fail(std::string(key) + "." + k, "string");
        out[k] = val.get<std::string>();
      }
    }
  }
  void Texts(const char* key, std::vector<std::string>& out) {
    forEach(key, [&](const json& item, const std::string& at) {
      if (!item.is_string()) return fail(at, "string");
      out.push_back(item.get<std::string>());
    });
  }
  void Ints(const char* key, std::vector<int>& out) {
    forEach(key, [&](const json& item, const std::string& at) {
      if (!isInt(item)) return fail(at, "integer");
      out.push_back(item.get<int>());
    });
  }
  template <class T, class Fn>
  void Records(const char* key, std::vector<T>& out, Fn decodeOne) {
    forEach(key, [&](const json& item, const std::string& at) {
      if (!item.is_object()) return fail(at, "object");
      T record;
      Members m(item, at);
      decodeOne(m, record);
      if (!m.Ok()) return failWith(m.error_);
      out.push_back(std::move(record));
    });
  }
  template <class T, class Fn>
  void Record(const char* key, std::optional<T>& out, Fn decodeOne) {
    if (const json* v = find(key, json::value_t::object, "object")) {
      T record;
      Members m(*v, where_ + "." + key);
      decodeOne(m, record);
      if (!m.Ok()) return failWith(m.error_);
      out = std::move(record);
    }
  }

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  static bool isInt(const json& v) {
    if (!v.is_number_integer()) return false;
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 0x7fffffff;
    const auto n = v.get<std::int64_t>();
    return n >= -0x7fffffffLL - 1 && n <= 0x7fffffff;
  }

  const json* find(const char* key, json::value_t want, const char* wantName) {
    if (!Ok()) return nullptr;
    const auto it = obj_.find(key);
    if (it == obj_.end() || it->is_null()) return nullptr;
    const bool matches = want == json::value_t::number_integer ? isInt(*it) : it->type() == want;
    if (!matches) {
      fail(where_ + "." + key, wantName);
      return nullptr;
    }
    return &*it;
  }
  template <class Fn>
  void forEach(const char* key, Fn fn) {
    if (const json* v = find(key, json::value_t::array, "array")) {
      std::size_t i = 0;
      for (const auto& item : *v) {
        if (!Ok()) return;
        fn(item, base::Fmt("%s.%s[%d]", where_, key, i++));
      }
    }
  }
  void fail(const std::string& at, const char* wantName) {
    failWith(base::Fmt("member %s is not of type %s", at, wantName));
  }
  void failWith(const std::string& message) {
    if (Ok()) error_ = message;
  }

  const json& obj_;
  std::string where_;
  std::string error_;
};

void decodeInbound(Members& m, Inbound& in) {
  m.Text("type", in.Type);
  m.Text("listen", in.Listen);
  m.Int("listen_port", in.ListenPort);
  m.Text("tag", in.Tag);
  m.Text("interface_name", in.InterfaceName);
  m.Int("mtu", in.MTU);
  m.Texts("address", in.Address);
  m.Flag("auto_route", in.AutoRoute);
  m.Flag("strict_route", in.StrictRoute);
  m.Text("stack", in.Stack);
}

void decodeTLS(Members& m, TLS& tls) {
  m.Flag("enabled", tls.Enabled);
  m.Text("server_name", tls.ServerName);
  m.Flag("insecure", tls.Insecure);
  m.Record("utls", tls.UTLS, [](Members& u, UTLS& out) {
    u.Flag("enabled", out.Enabled);
    u.Text("fingerprint", out.Fingerprint);
  });
  m.Record("reality", tls.Reality, [](Members& r, Reality& out) {
    r.Flag("enabled", out.Enabled);
    r.Text("public_key", out.PublicKey);
    r.Text("short_id", out.ShortID);
  });
}

void decodeOutbound(Members& m, Outbound& ob) {
  m.Text("type", ob.Type);
  m.Text("tag", ob.Tag);
  m.Text("server", ob.Server);
  m.Int("server_port", ob.ServerPort);
  m.Text("uuid", ob.UUID);
  m.Text("security", ob.Security);
  m.Text("flow", ob.Flow);
  m.Record("transport", ob.Transport, [](Members& t, Transport& out) {
    t.Text("type", out.Type);
    t.Text("path", out.Path);
    t.TextMap("headers", out.Headers);
    t.Texts("host", out.Host);
  });
  m.Record("tls", ob.TLS, decodeTLS);
}

void decodeRule(Members& m, RouteRule& rule) {
  m.Texts("inbound", rule.Inbound);
  m.Text("outbound", rule.Outbound);
  m.Text("action", rule.Action);
  m.Texts("domain", rule.Domain);
  m.Texts("ip_cidr", rule.IPCIDR);
  m.Texts("network", rule.Network);
  m.Ints("port", rule.Port);
  m.Texts("process_name", rule.ProcessName);
  m.Texts("process_path", rule.ProcessPath);
}

void decodeRoute(Members& m, Route& route) {
  m.Flag("auto_detect_interface", route.AutoDetectInterface);
  m.Text("final", route.Final);
  m.Any("default_domain_resolver", route.DefaultDomainResolver);
  m.Records("rules", route.Rules, decodeRule);
}

}  // namespace

base::Result<Config> DecodeConfig(std::string_view text) {
  json doc;
  try {
    doc = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    return base::Fail(e.what());
  }
  Config config;
  if (doc.is_null()) return config;
  if (!doc.is_object()) return base::Fail("the document is not a JSON object");
  Members m(doc, "config");
  m.Map("log", config.Log);
  m.Records("inbounds", config.Inbounds, decodeInbound);
  m.Records("outbounds", config.Outbounds, decodeOutbound);
  m.Record("route", config.Route, decodeRoute);
  m.Map("dns", config.DNS);
  m.Map("ntp", config.NTP);
  m.Map("experimental", config.Experimental);
  if (!m.Ok()) return base::Fail(m.Error());
  return config;
}

}  // namespace korvane::sbox
