// The engine configuration as this engine understands it, and its strict
// reader: any member the client does not write is refused, as the real engine
// refuses unknown members.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::devengine {

struct TlsOptions {
  bool enabled = false;
  std::string server_name;
  bool insecure = false;
  bool utls = false;
  bool reality = false;
};

struct TransportOptions {
  std::string type;
  std::string path;
  std::map<std::string, std::string> headers;
  std::vector<std::string> host;
};

struct InboundOptions {
  std::string type;
  std::string tag;
  std::string listen;
  int listen_port = 0;
  std::string interface_name;
  int mtu = 0;
  std::vector<std::string> address;
  bool auto_route = false;
  bool strict_route = false;
  std::string stack;
};

struct OutboundOptions {
  std::string type;
  std::string tag;
  std::string server;
  int server_port = 0;
  std::string uuid;
  std::string security;
  std::string flow;
  std::optional<TransportOptions> transport;
  std::optional<TlsOptions> tls;
};

struct RouteRule {
  std::vector<std::string> inbound;
  std::string outbound;
  std::string action;
  std::vector<std::string> domain;
  std::vector<std::string> ip_cidr;
  std::vector<std::string> network;
  std::vector<int> port;
  std::vector<std::string> process_name;
  std::vector<std::string> process_path;
};

struct RouteOptions {
  bool auto_detect_interface = false;
  std::string final;
  std::vector<RouteRule> rules;
};

struct ClashApiOptions {
  std::string external_controller;
  std::string secret;
};

struct EngineConfig {
  std::string log_level = "info";
  bool log_disabled = false;
  std::vector<InboundOptions> inbounds;
  std::vector<OutboundOptions> outbounds;
  RouteOptions route;
  std::optional<ClashApiOptions> clash_api;
};

// Decodes a configuration document. Errors read like the real engine's
// decoder: "outbounds[0].tls: json: unknown field \"x\"".
base::Result<EngineConfig> DecodeConfig(const std::string& text);

// Reads and decodes FILE; errors are "read config at FILE: ..." or
// "decode config at FILE: ...".
base::Result<EngineConfig> LoadConfig(const std::string& path);

}  // namespace korvane::devengine
