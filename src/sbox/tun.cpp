#include "sbox/tun.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::sbox {
namespace {

std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

constexpr std::string_view kSpace = " \t\n\r\v\f";

std::string lower(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string tunStack() {
  const char* env = std::getenv("KORVANE_TUN_STACK");
  const std::string stack = lower(trimmed(env ? env : ""));
  if (stack == "gvisor" || stack == "mixed" || stack == "system") return stack;
  return "gvisor";
}

nlohmann::json dnsServer(const std::string& tag, const char* type, const std::string& server) {
  return {{"tag", tag}, {"type", type}, {"server", server}};
}

nlohmann::json remoteServer(const std::string& tag, const std::string& server, const char* resolver) {
  nlohmann::json s = dnsServer(tag, "tcp", server);
  s["detour"] = "proxy";
  s["domain_resolver"] = resolver;
  return s;
}

JSONMap buildDNS(const TunOptions& options) {
  nlohmann::json servers = nlohmann::json::array();
  servers.push_back(dnsServer("bootstrap", "udp", "8.8.8.8"));
  servers.push_back(dnsServer("bootstrap2", "udp", "1.1.1.1"));
  const auto custom = normalizeDNSAddrs(options.CustomDNS);
  if (!custom.empty()) {
    for (std::size_t i = 0; i < custom.size(); ++i) {
      const std::string tag = i == 0 ? "remote" : base::Fmt("remote%d", i + 1);
      servers.push_back(remoteServer(tag, custom[i], "bootstrap"));
    }
  } else {
    servers.push_back(remoteServer("remote", "8.8.8.8", "bootstrap"));
    servers.push_back(remoteServer("remote2", "1.1.1.1", "bootstrap2"));
    servers.push_back(remoteServer("remote3", "1.0.0.1", "bootstrap"));
  }
  if (options.UseIranFallback) {
    servers.push_back(dnsServer("bootstrap_ir1", "udp", "78.157.42.100"));
    servers.push_back(dnsServer("bootstrap_ir2", "udp", "178.22.122.100"));
    servers.push_back(dnsServer("local", "udp", "78.157.42.100"));
    servers.push_back(dnsServer("local2", "udp", "178.22.122.100"));
  }
  return {{"servers", std::move(servers)}, {"final", "remote"}, {"strategy", "ipv4_only"}};
}

}  // namespace

TunOptions DefaultTunOptions() {
  return TunOptions{.InterfaceName = "Korvane_Tun",
                    .MTU = 1350,
                    .Stack = tunStack(),
                    .Address = {"198.18.0.1/30", "fdfe:dcba:9876::1/126"},
                    .AutoRoute = true,
                    .StrictRoute = false,
                    .AutoDetectInterface = true,
                    .UseIranFallback = true,
                    .IncludeApps = {},
                    .CustomDNS = {}};
}

std::vector<std::string> normalizeDNSAddrs(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    const std::string text = trimmed(entry);
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) continue;
    char canonical[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &addr, canonical, sizeof canonical)) continue;
    if (std::find(out.begin(), out.end(), canonical) == out.end()) out.emplace_back(canonical);
  }
  return out;
}

std::pair<std::vector<std::string>, std::vector<std::string>> splitAppMatchers(
    const std::vector<std::string>& entries) {
  std::vector<std::string> names, paths;
  std::set<std::string> seenNames, seenPaths;
  for (const auto& entry : entries) {
    std::string text = trimmed(entry);
    if (text.empty()) continue;
    const bool isPath = text.find_first_of("/\\:") != std::string::npos;
    auto& seen = isPath ? seenPaths : seenNames;
    if (!seen.insert(lower(text)).second) continue;
    (isPath ? paths : names).push_back(std::move(text));
  }
  return {std::move(names), std::move(paths)};
}

void ApplyTunMode(Config* config, const TunOptions* options) {
  if (!config || !options) return;
  config->Inbounds.push_back(Inbound{.Type = "tun",
                                     .Tag = "tun-in",
                                     .InterfaceName = options->InterfaceName,
                                     .MTU = options->MTU,
                                     .Address = options->Address,
                                     .AutoRoute = options->AutoRoute,
                                     .StrictRoute = options->StrictRoute,
                                     .Stack = options->Stack});

  if (!config->Route) config->Route.emplace();
  Route& route = *config->Route;
  route.AutoDetectInterface = options->AutoDetectInterface;
  route.Final = "proxy";
  route.DefaultDomainResolver = "bootstrap";
  route.Rules = {
      {.Inbound = {"tun-in"}, .Action = "sniff"},
      {.Inbound = {"tun-in"}, .Action = "hijack-dns", .Port = {53}},
      {.Action = "reject", .Network = {"udp"}, .Port = {135, 137, 138, 139, 5353}},
      {.Action = "reject", .IPCIDR = {"224.0.0.0/3", "ff00::/8"}},
  };

  auto [names, paths] = splitAppMatchers(options->IncludeApps);
  if (!names.empty() || !paths.empty()) {
    // The engine ANDs process_name and process_path within one rule, so
    // names and paths each get a rule of their own.
    if (!names.empty()) {
      route.Rules.push_back({.Inbound = {"tun-in"}, .Outbound = "proxy", .ProcessName = std::move(names)});
    }
    if (!paths.empty()) {
      route.Rules.push_back({.Inbound = {"tun-in"}, .Outbound = "proxy", .ProcessPath = std::move(paths)});
    }
    route.Rules.push_back({.Inbound = {"tun-in"}, .Outbound = "direct"});
    route.Final = "direct";
  }

  config->DNS = buildDNS(*options);
}

}  // namespace korvane::sbox
