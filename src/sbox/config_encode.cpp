#include "base/format.hpp"
#include "sbox/config.hpp"

namespace korvane::sbox {
namespace {

using ordered = nlohmann::ordered_json;

void putText(ordered& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}
void putInt(ordered& out, const char* key, int value) {
  if (value != 0) out[key] = value;
}
void putFlag(ordered& out, const char* key, bool value) {
  if (value) out[key] = true;
}
template <class T>
void putList(ordered& out, const char* key, const std::vector<T>& value) {
  if (!value.empty()) out[key] = value;
}
void putMap(ordered& out, const char* key, const JSONMap& value) {
  if (value.empty()) return;
  // Converting from the std::map-backed type keeps its ascending key order,
  // nested objects included.
  ordered obj = ordered::object();
  for (const auto& [k, v] : value) obj[k] = ordered(v);
  out[key] = std::move(obj);
}

ordered encode(const Inbound& in) {
  ordered out = ordered::object();
  out["type"] = in.Type;
  putText(out, "listen", in.Listen);
  putInt(out, "listen_port", in.ListenPort);
  putText(out, "tag", in.Tag);
  putText(out, "interface_name", in.InterfaceName);
  putInt(out, "mtu", in.MTU);
  putList(out, "address", in.Address);
  putFlag(out, "auto_route", in.AutoRoute);
  putFlag(out, "strict_route", in.StrictRoute);
  putText(out, "stack", in.Stack);
  return out;
}

ordered encode(const TLS& tls) {
  ordered out = ordered::object();
  out["enabled"] = tls.Enabled;
  putText(out, "server_name", tls.ServerName);
  putFlag(out, "insecure", tls.Insecure);
  if (tls.UTLS) {
    out["utls"] = ordered{{"enabled", tls.UTLS->Enabled}, {"fingerprint", tls.UTLS->Fingerprint}};
  }
  if (tls.Reality) {
    ordered reality = ordered::object();
    reality["enabled"] = tls.Reality->Enabled;
    reality["public_key"] = tls.Reality->PublicKey;
    putText(reality, "short_id", tls.Reality->ShortID);
    out["reality"] = std::move(reality);
  }
  return out;
}

ordered encode(const Outbound& ob) {
  ordered out = ordered::object();
  out["type"] = ob.Type;
  putText(out, "tag", ob.Tag);
  putText(out, "server", ob.Server);
  putInt(out, "server_port", ob.ServerPort);
  putText(out, "uuid", ob.UUID);
  putText(out, "security", ob.Security);
  putText(out, "flow", ob.Flow);
  if (ob.Transport) {
    ordered t = ordered::object();
    putText(t, "type", ob.Transport->Type);
    putText(t, "path", ob.Transport->Path);
    if (!ob.Transport->Headers.empty()) {
      ordered headers = ordered::object();
      for (const auto& [k, v] : ob.Transport->Headers) headers[k] = v;
      t["headers"] = std::move(headers);
    }
    putList(t, "host", ob.Transport->Host);
    out["transport"] = std::move(t);
  }
  if (ob.TLS) out["tls"] = encode(*ob.TLS);
  return out;
}

ordered encode(const RouteRule& rule) {
  ordered out = ordered::object();
  putList(out, "inbound", rule.Inbound);
  putText(out, "outbound", rule.Outbound);
  putText(out, "action", rule.Action);
  putList(out, "domain", rule.Domain);
  putList(out, "ip_cidr", rule.IPCIDR);
  putList(out, "network", rule.Network);
  putList(out, "port", rule.Port);
  putList(out, "process_name", rule.ProcessName);
  putList(out, "process_path", rule.ProcessPath);
  return out;
}

ordered encode(const Route& route) {
  ordered out = ordered::object();
  putFlag(out, "auto_detect_interface", route.AutoDetectInterface);
  putText(out, "final", route.Final);
  if (!route.DefaultDomainResolver.is_null()) {
    out["default_domain_resolver"] = ordered(route.DefaultDomainResolver);
  }
  if (!route.Rules.empty()) {
    ordered rules = ordered::array();
    for (const auto& rule : route.Rules) rules.push_back(encode(rule));
    out["rules"] = std::move(rules);
  }
  return out;
}

}  // namespace

base::Result<std::string> EncodeConfig(const Config& config) {
  try {
    ordered doc = ordered::object();
    putMap(doc, "log", config.Log);
    if (!config.Inbounds.empty()) {
      ordered inbounds = ordered::array();
      for (const auto& in : config.Inbounds) inbounds.push_back(encode(in));
      doc["inbounds"] = std::move(inbounds);
    }
    ordered outbounds = ordered::array();
    for (const auto& ob : config.Outbounds) outbounds.push_back(encode(ob));
    doc["outbounds"] = std::move(outbounds);
    if (config.Route) doc["route"] = encode(*config.Route);
    putMap(doc, "dns", config.DNS);
    putMap(doc, "ntp", config.NTP);
    putMap(doc, "experimental", config.Experimental);
    // Bytes that are not UTF-8 (a link may percent-encode any byte) become
    // U+FFFD, as the engine's own reader would take them.
    std::string text = doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text.push_back('\n');
    return text;
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(base::Fmt("encode sing-box config: %s", e.what()));
  }
}

}  // namespace korvane::sbox
