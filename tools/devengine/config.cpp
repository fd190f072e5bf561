/*
 * Turns the JSON text of a configuration into an EngineConfig. LoadConfig reads the file and hands
 * its text to DecodeConfig, which parses it and lets decode walk the tree with a function for each
 * larger section. These wrap the value in a Node, check the member names and read the typed
 * values; the first mismatch throws a DecodeError with the path to it, which DecodeConfig turns
 * into a failed Result. The dns and ntp sections are checked but not kept.
 */
#include "devengine/config.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "base/json.hpp"

namespace korvane::devengine {
namespace {

using Json = nlohmann::ordered_json;

// Not derived from std::exception, so DecodeConfig needs a handler of its own for it. Node::fail
// is the one place that throws it.
struct DecodeError {
  std::string message;
};

std::string goTypeOf(const Json& j) {
  if (j.is_boolean()) return "bool";
  if (j.is_number()) return "number";
  if (j.is_string()) return "string";
  if (j.is_array()) return "array";
  if (j.is_object()) return "object";
  return "null";
}

// One position in the document, named the way the real decoder names it.
class Node {
 public:
  // Keeps a reference to the JSON value, so the document must outlive the Nodes made from it;
  // DecodeConfig holds root for the whole walk.
  Node(const Json& j, std::string path) : j_(j), path_(std::move(path)) {}

  [[noreturn]] void fail(const std::string& what) const {
    // The root has an empty path, so its errors carry no prefix: a document that is just null
    // gives "json: cannot unmarshal null into Go value of type struct".
    throw DecodeError{path_.empty() ? what : path_ + ": " + what};
  }
  [[noreturn]] void typeError(const std::string& want) const {
    fail("json: cannot unmarshal " + goTypeOf(j_) + " into Go value of type " + want);
  }

  // Checks that j is an object holding only the given members.
  void onlyMembers(std::initializer_list<const char*> known) const {
    if (!j_.is_object()) typeError("struct");
    std::set<std::string> allowed(known.begin(), known.end());
    // The ordered JSON type keeps the members as written, so the unknown field reported is the
    // first one in the text.
    for (const auto& [key, value] : j_.items()) {
      if (!allowed.contains(key)) fail("json: unknown field \"" + key + "\"");
    }
  }

  // A member set to null counts as absent. Call this before at(key), which throws the JSON
  // library's own exception for a missing member, and that message lacks the path.
  bool has(const char* key) const { return j_.is_object() && j_.contains(key) && !j_.at(key).is_null(); }
  Node at(const char* key) const { return Node(j_.at(key), join(key)); }
  // Adds the index to the path: the second port of the first rule is "route.rules[0].port[1]".
  Node at(size_t i) const { return Node(j_.at(i), path_ + "[" + std::to_string(i) + "]"); }
  size_t size() const { return j_.size(); }
  const Json& json() const { return j_; }

  std::string str() const {
    if (!j_.is_string()) typeError("string");
    return j_.get<std::string>();
  }
  bool boolean() const {
    if (!j_.is_boolean()) typeError("bool");
    return j_.get<bool>();
  }
  int integer(long lo, long hi, const char* type) const {
    // A number written with a fraction is refused, even 1080.0, because the library stores it as a
    // float.
    if (!j_.is_number_integer() && !j_.is_number_unsigned()) typeError(type);
    auto v = j_.get<long long>();
    // Both bounds are included: with 0 and 65535, the value 65535 passes and 70000 fails.
    if (v < lo || v > hi)
      fail("json: cannot unmarshal number " + std::to_string(v) + " into Go value of type " + type);
    return static_cast<int>(v);
  }
  // The engine's "listable": one value or a list of values.
  std::vector<std::string> strings() const {
    std::vector<std::string> out;
    if (j_.is_string()) return {j_.get<std::string>()};
    if (!j_.is_array()) typeError("[]string");
    for (size_t i = 0; i < j_.size(); ++i) out.push_back(at(i).str());
    return out;
  }
  std::vector<int> ports() const {
    std::vector<int> out;
    // A lone float also comes this way, and integer then refuses it as a uint16.
    if (j_.is_number()) return {integer(0, 65535, "uint16")};
    if (!j_.is_array()) typeError("[]uint16");
    for (size_t i = 0; i < j_.size(); ++i) out.push_back(at(i).integer(0, 65535, "uint16"));
    return out;
  }
  // Must come before a loop over size(), which also counts the members of an object and gives 1
  // for a plain string or number.
  void array() const {
    if (!j_.is_array()) typeError("[]option");
  }

 private:
  std::string join(const char* key) const { return path_.empty() ? key : path_ + "." + key; }
  const Json& j_;
  std::string path_;
};

std::string optStr(const Node& n, const char* key) { return n.has(key) ? n.at(key).str() : ""; }
bool optBool(const Node& n, const char* key) { return n.has(key) && n.at(key).boolean(); }
int optPort(const Node& n, const char* key) { return n.has(key) ? n.at(key).integer(0, 65535, "uint16") : 0; }

InboundOptions decodeInbound(const Node& n) {
  // Tested ahead of onlyMembers so that the error names option.Inbound and not struct.
  if (!n.json().is_object()) n.typeError("option.Inbound");
  InboundOptions in;
  // Read first because the type decides which members are allowed; a missing one reads as "" and
  // ends as an unknown type.
  in.type = n.has("type") ? n.at("type").str() : "";
  if (in.type == "socks" || in.type == "http") {
    n.onlyMembers({"type", "tag", "listen", "listen_port"});
    in.listen = optStr(n, "listen");
    in.listen_port = optPort(n, "listen_port");
  } else if (in.type == "tun") {
    n.onlyMembers({"type", "tag", "interface_name", "mtu", "address", "auto_route", "strict_route", "stack"});
    in.interface_name = optStr(n, "interface_name");
    in.mtu = n.has("mtu") ? n.at("mtu").integer(0, 65535, "uint32") : 0;
    if (n.has("address")) in.address = n.at("address").strings();
    in.auto_route = optBool(n, "auto_route");
    in.strict_route = optBool(n, "strict_route");
    in.stack = optStr(n, "stack");
  } else {
    n.fail("unknown inbound type: " + in.type);
  }
  in.tag = optStr(n, "tag");
  return in;
}

TransportOptions decodeTransport(const Node& n) {
  n.onlyMembers({"type", "path", "headers", "host"});
  TransportOptions t;
  t.type = optStr(n, "type");
  if (t.type != "ws" && t.type != "http") n.fail("unknown transport type: " + t.type);
  t.path = optStr(n, "path");
  if (n.has("headers")) {
    Node h = n.at("headers");
    if (!h.json().is_object()) h.typeError("map[string]badoption.Listable[string]");
    for (const auto& [key, value] : h.json().items()) {
      auto values = Node(value, "transport.headers." + key).strings();
      // Only the first value of a list is kept, and a header with an empty list is left out.
      if (!values.empty()) t.headers[key] = values.front();
    }
  }
  if (n.has("host")) t.host = n.at("host").strings();
  return t;
}

TlsOptions decodeTls(const Node& n) {
  n.onlyMembers({"enabled", "server_name", "insecure", "utls", "reality"});
  TlsOptions t;
  t.enabled = optBool(n, "enabled");
  t.server_name = optStr(n, "server_name");
  t.insecure = optBool(n, "insecure");
  if (n.has("utls")) {
    Node u = n.at("utls");
    u.onlyMembers({"enabled", "fingerprint"});
    t.utls = optBool(u, "enabled");
    // Called for its type check alone, as are the reads of public_key and short_id below; the
    // values are dropped.
    optStr(u, "fingerprint");
  }
  if (n.has("reality")) {
    Node r = n.at("reality");
    r.onlyMembers({"enabled", "public_key", "short_id"});
    t.reality = optBool(r, "enabled");
    optStr(r, "public_key");
    optStr(r, "short_id");
  }
  return t;
}

OutboundOptions decodeOutbound(const Node& n) {
  if (!n.json().is_object()) n.typeError("option.Outbound");
  OutboundOptions out;
  out.type = n.has("type") ? n.at("type").str() : "";
  if (out.type == "direct" || out.type == "block") {
    n.onlyMembers({"type", "tag"});
  } else if (out.type == "vless") {
    n.onlyMembers({"type", "tag", "server", "server_port", "uuid", "flow", "transport", "tls"});
  } else if (out.type == "vmess") {
    n.onlyMembers({"type", "tag", "server", "server_port", "uuid", "security", "transport", "tls"});
  } else {
    n.fail("unknown outbound type: " + out.type);
  }
  out.tag = optStr(n, "tag");
  // These reads are shared by all types, because onlyMembers has already refused what a type
  // doesn't have: a vless outbound ends with an empty security, a direct one with port 0.
  out.server = optStr(n, "server");
  out.server_port = optPort(n, "server_port");
  out.uuid = optStr(n, "uuid");
  out.security = optStr(n, "security");
  out.flow = optStr(n, "flow");
  if (n.has("transport")) out.transport = decodeTransport(n.at("transport"));
  if (n.has("tls")) out.tls = decodeTls(n.at("tls"));
  return out;
}

RouteRule decodeRule(const Node& n) {
  n.onlyMembers({"inbound", "outbound", "action", "domain", "ip_cidr", "network", "port", "process_name",
                 "process_path"});
  RouteRule r;
  if (n.has("inbound")) r.inbound = n.at("inbound").strings();
  // Taken as written; whether an outbound with this tag exists is not checked here.
  r.outbound = optStr(n, "outbound");
  r.action = optStr(n, "action");
  if (n.has("domain")) r.domain = n.at("domain").strings();
  if (n.has("ip_cidr")) r.ip_cidr = n.at("ip_cidr").strings();
  if (n.has("network")) r.network = n.at("network").strings();
  if (n.has("port")) r.port = n.at("port").ports();
  if (n.has("process_name")) r.process_name = n.at("process_name").strings();
  if (n.has("process_path")) r.process_path = n.at("process_path").strings();
  return r;
}

RouteOptions decodeRoute(const Node& n) {
  n.onlyMembers({"auto_detect_interface", "final", "default_domain_resolver", "rules"});
  RouteOptions r;
  r.auto_detect_interface = optBool(n, "auto_detect_interface");
  r.final = optStr(n, "final");
  if (n.has("default_domain_resolver")) {
    Node d = n.at("default_domain_resolver");
    // The resolver may be an object or a string. Of an object only the member names are checked,
    // of a string only the type, and neither is stored.
    if (d.json().is_object()) {
      d.onlyMembers({"server", "strategy"});
    } else {
      d.str();
    }
  }
  if (n.has("rules")) {
    Node rules = n.at("rules");
    rules.array();
    for (size_t i = 0; i < rules.size(); ++i) r.rules.push_back(decodeRule(rules.at(i)));
  }
  return r;
}

// Runs for its errors only: an unknown name or a wrong type throws, and a good section leaves
// nothing in EngineConfig.
void decodeDns(const Node& n) {
  n.onlyMembers({"servers", "final", "strategy"});
  optStr(n, "final");
  optStr(n, "strategy");
  if (!n.has("servers")) return;
  Node servers = n.at("servers");
  servers.array();
  for (size_t i = 0; i < servers.size(); ++i) {
    Node s = servers.at(i);
    s.onlyMembers({"tag", "type", "server", "server_port", "detour", "domain_resolver"});
    for (const char* key : {"tag", "type", "server", "detour", "domain_resolver"}) optStr(s, key);
    optPort(s, "server_port");
  }
}

void decodeNtp(const Node& n) {
  n.onlyMembers({"enabled", "server", "server_port", "interval"});
  optBool(n, "enabled");
  optStr(n, "server");
  optPort(n, "server_port");
  optStr(n, "interval");
}

// Every section is optional, so {} gives an EngineConfig with its defaults.
EngineConfig decode(const Json& root) {
  Node n(root, "");
  n.onlyMembers({"log", "inbounds", "outbounds", "route", "dns", "ntp", "experimental"});
  EngineConfig cfg;
  if (n.has("log")) {
    Node log = n.at("log");
    log.onlyMembers({"level", "disabled", "timestamp"});
    // Guarded by has, since optStr would replace the default level with "" when the member is
    // absent.
    if (log.has("level")) cfg.log_level = log.at("level").str();
    cfg.log_disabled = optBool(log, "disabled");
    optBool(log, "timestamp");
  }
  if (n.has("inbounds")) {
    Node list = n.at("inbounds");
    list.array();
    for (size_t i = 0; i < list.size(); ++i) cfg.inbounds.push_back(decodeInbound(list.at(i)));
  }
  if (n.has("outbounds")) {
    Node list = n.at("outbounds");
    list.array();
    for (size_t i = 0; i < list.size(); ++i) cfg.outbounds.push_back(decodeOutbound(list.at(i)));
  }
  if (n.has("route")) cfg.route = decodeRoute(n.at("route"));
  if (n.has("dns")) decodeDns(n.at("dns"));
  if (n.has("ntp")) decodeNtp(n.at("ntp"));
  if (n.has("experimental")) {
    Node exp = n.at("experimental");
    exp.onlyMembers({"clash_api"});
    if (exp.has("clash_api")) {
      Node api = exp.at("clash_api");
      api.onlyMembers({"external_controller", "secret"});
      // Set only when the section is present and not null; an empty object still sets it, with two
      // empty strings.
      cfg.clash_api = ClashApiOptions{optStr(api, "external_controller"), optStr(api, "secret")};
    }
  }
  return cfg;
}

}  // namespace

base::Result<EngineConfig> DecodeConfig(const std::string& text) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(base::JsonErrorText(e));
  }
  // Kept apart from the parse above, whose errors go through JsonErrorText; the ones caught here
  // concern well-formed JSON with the wrong content.
  try {
    return decode(root);
  } catch (const DecodeError& e) {
    return base::Fail(e.message);
  } catch (const std::exception& e) {
    return base::Fail(std::string(e.what()));
  }
}

base::Result<EngineConfig> LoadConfig(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno is read first, before another call can change it. The text is then lowered, so "No
    // such file or directory" ends the message as "no such file or directory".
    std::string why = std::strerror(errno);
    for (char& c : why) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return base::Fail("read config at " + path + ": open " + path + ": " + why);
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file reaches this point as empty text, which the parser refuses, so it is reported as
  // a decode error and not as a read error.
  auto cfg = DecodeConfig(ss.str());
  if (!cfg) return base::Fail("decode config at " + path + ": " + cfg.error().Message());
  return cfg;
}

}  // namespace korvane::devengine
