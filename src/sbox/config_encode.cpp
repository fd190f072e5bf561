#include "sbox/config.hpp"
#include "sbox/json_writer.hpp"

namespace korvane::sbox {
namespace {

using detail::JSONWriter;

void putText(JSONWriter& w, const char* key, const std::string& value, bool always = false) {
  if (value.empty() && !always) return;
  w.Key(key);
  w.String(value);
}
void putInt(JSONWriter& w, const char* key, int value) {
  if (value == 0) return;
  w.Key(key);
  w.Int(value);
}
void putFlag(JSONWriter& w, const char* key, bool value, bool always = false) {
  if (!value && !always) return;
  w.Key(key);
  w.Bool(value);
}
void putTexts(JSONWriter& w, const char* key, const std::vector<std::string>& values) {
  if (values.empty()) return;
  w.Key(key);
  w.BeginArray();
  for (const auto& v : values) w.String(v);
  w.EndArray();
}
void putInts(JSONWriter& w, const char* key, const std::vector<int>& values) {
  if (values.empty()) return;
  w.Key(key);
  w.BeginArray();
  for (const int v : values) w.Int(v);
  w.EndArray();
}
void putMap(JSONWriter& w, const char* key, const JSONMap& map) {
  if (map.empty()) return;
  w.Key(key);
  w.BeginObject();
  for (const auto& [k, v] : map) {
    w.Key(k);
    w.Value(v);
  }
  w.EndObject();
}

void write(JSONWriter& w, const Inbound& in) {
  w.BeginObject();
  putText(w, "type", in.Type, true);
  putText(w, "listen", in.Listen);
  putInt(w, "listen_port", in.ListenPort);
  putText(w, "tag", in.Tag);
  putText(w, "interface_name", in.InterfaceName);
  putInt(w, "mtu", in.MTU);
  putTexts(w, "address", in.Address);
  putFlag(w, "auto_route", in.AutoRoute);
  putFlag(w, "strict_route", in.StrictRoute);
  putText(w, "stack", in.Stack);
  w.EndObject();
}

void write(JSONWriter& w, const Transport& t) {
  w.BeginObject();
  putText(w, "type", t.Type);
  putText(w, "path", t.Path);
  if (!t.Headers.empty()) {
    w.Key("headers");
    w.BeginObject();
    for (const auto& [k, v] : t.Headers) putText(w, k.c_str(), v, true);
    w.EndObject();
  }
  putTexts(w, "host", t.Host);
  w.EndObject();
}

void write(JSONWriter& w, const TLS& tls) {
  w.BeginObject();
  putFlag(w, "enabled", tls.Enabled, true);
  putText(w, "server_name", tls.ServerName);
  putFlag(w, "insecure", tls.Insecure);
  if (tls.UTLS) {
    w.Key("utls");
    w.BeginObject();
    putFlag(w, "enabled", tls.UTLS->Enabled, true);
    putText(w, "fingerprint", tls.UTLS->Fingerprint, true);
    w.EndObject();
  }
  if (tls.Reality) {
    w.Key("reality");
    w.BeginObject();
    putFlag(w, "enabled", tls.Reality->Enabled, true);
    putText(w, "public_key", tls.Reality->PublicKey, true);
    putText(w, "short_id", tls.Reality->ShortID);
    w.EndObject();
  }
  w.EndObject();
}

void write(JSONWriter& w, const Outbound& ob) {
  w.BeginObject();
  putText(w, "type", ob.Type, true);
  putText(w, "tag", ob.Tag);
  putText(w, "server", ob.Server);
  putInt(w, "server_port", ob.ServerPort);
  putText(w, "uuid", ob.UUID);
  putText(w, "security", ob.Security);
  putText(w, "flow", ob.Flow);
  if (ob.Transport) {
    w.Key("transport");
    write(w, *ob.Transport);
  }
  if (ob.TLS) {
    w.Key("tls");
    write(w, *ob.TLS);
  }
  w.EndObject();
}

void write(JSONWriter& w, const RouteRule& rule) {
  w.BeginObject();
  putTexts(w, "inbound", rule.Inbound);
  putText(w, "outbound", rule.Outbound);
  putText(w, "action", rule.Action);
  putTexts(w, "domain", rule.Domain);
  putTexts(w, "ip_cidr", rule.IPCIDR);
  putTexts(w, "network", rule.Network);
  putInts(w, "port", rule.Port);
  putTexts(w, "process_name", rule.ProcessName);
  putTexts(w, "process_path", rule.ProcessPath);
  w.EndObject();
}

void write(JSONWriter& w, const Route& route) {
  w.BeginObject();
  putFlag(w, "auto_detect_interface", route.AutoDetectInterface);
  putText(w, "final", route.Final);
  if (!route.DefaultDomainResolver.is_null()) {
    w.Key("default_domain_resolver");
    w.Value(route.DefaultDomainResolver);
  }
  if (!route.Rules.empty()) {
    w.Key("rules");
    w.BeginArray();
    for (const auto& rule : route.Rules) write(w, rule);
    w.EndArray();
  }
  w.EndObject();
}

}  // namespace

base::Result<std::string> EncodeConfig(const Config& config) {
  JSONWriter w;
  w.BeginObject();
  putMap(w, "log", config.Log);
  if (!config.Inbounds.empty()) {
    w.Key("inbounds");
    w.BeginArray();
    for (const auto& in : config.Inbounds) write(w, in);
    w.EndArray();
  }
  w.Key("outbounds");
  w.BeginArray();
  for (const auto& ob : config.Outbounds) write(w, ob);
  w.EndArray();
  if (config.Route) {
    w.Key("route");
    write(w, *config.Route);
  }
  putMap(w, "dns", config.DNS);
  putMap(w, "ntp", config.NTP);
  putMap(w, "experimental", config.Experimental);
  w.EndObject();
  return w.Finish();
}

}  // namespace korvane::sbox
