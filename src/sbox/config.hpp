// The engine configuration as the client writes it. Records are written with
// their members in declaration order, empty members left out unless marked
// "always"; maps are written with their keys ascending.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace korvane::sbox {

// A JSON object whose members are written in ascending key order.
using JSONMap = std::map<std::string, nlohmann::json>;

struct Inbound {
  std::string Type{};  // always
  std::string Listen{};
  int ListenPort = 0;
  std::string Tag{};
  std::string InterfaceName{};
  int MTU = 0;
  std::vector<std::string> Address{};
  bool AutoRoute = false;
  bool StrictRoute = false;
  std::string Stack{};
};

struct Transport {
  std::string Type{};
  std::string Path{};
  std::map<std::string, std::string> Headers{};
  // The HTTP transport takes its host only from here over HTTP/2.
  std::vector<std::string> Host{};
};

struct UTLS {
  bool Enabled = false;       // always
  std::string Fingerprint{};  // always
};

struct Reality {
  bool Enabled = false;     // always
  std::string PublicKey{};  // always
  std::string ShortID{};
};

struct TLS {
  bool Enabled = false;  // always
  std::string ServerName{};
  bool Insecure = false;
  std::optional<sbox::UTLS> UTLS{};
  std::optional<sbox::Reality> Reality{};
};

struct Outbound {
  std::string Type{};  // always
  std::string Tag{};
  std::string Server{};
  int ServerPort = 0;
  std::string UUID{};
  std::string Security{};
  std::string Flow{};
  std::optional<sbox::Transport> Transport{};
  std::optional<sbox::TLS> TLS{};
};

struct RouteRule {
  std::vector<std::string> Inbound{};
  std::string Outbound{};
  std::string Action{};
  std::vector<std::string> Domain{};
  std::vector<std::string> IPCIDR{};
  std::vector<std::string> Network{};
  std::vector<int> Port{};
  std::vector<std::string> ProcessName{};
  std::vector<std::string> ProcessPath{};
};

struct Route {
  bool AutoDetectInterface = false;
  std::string Final{};
  nlohmann::json DefaultDomainResolver{};  // null: not written
  std::vector<RouteRule> Rules{};
};

struct Config {
  JSONMap Log{};
  std::vector<Inbound> Inbounds{};
  std::vector<Outbound> Outbounds{};  // always
  std::optional<sbox::Route> Route{};
  JSONMap DNS{};
  JSONMap NTP{};
  JSONMap Experimental{};
};

// The local ports of one run (0 Stats: no statistics endpoint) and the
// statistics endpoint's secret. Never log Secret.
struct Ports {
  int SOCKS = 0;
  int HTTP = 0;
  int Stats = 0;
  std::string Secret{};
};

// The document as written: two-space indentation, one trailing newline.
base::Result<std::string> EncodeConfig(const Config& config);

// Reads a written document back. Unknown members are ignored; a member of
// another JSON type than its field fails.
base::Result<Config> DecodeConfig(std::string_view text);

}  // namespace korvane::sbox
