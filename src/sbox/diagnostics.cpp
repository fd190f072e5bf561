#include "sbox/diagnostics.hpp"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/format.hpp"

namespace korvane::sbox {
namespace {

// 4 or 6 for an address with a prefix length in range ("10.0.0.1/30"), else 0.
int prefixFamily(const std::string& text) {
  const auto slash = text.find('/');
  if (slash == std::string::npos) return 0;
  const std::string addr = text.substr(0, slash);
  const std::string bits = text.substr(slash + 1);
  if (bits.empty() || bits.size() > 3 || (bits.size() > 1 && bits[0] == '0')) return 0;
  int n = 0;
  for (const char c : bits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  unsigned char buf[16];
  if (inet_pton(AF_INET, addr.c_str(), buf) == 1) return n <= 32 ? 4 : 0;
  if (inet_pton(AF_INET6, addr.c_str(), buf) == 1) return n <= 128 ? 6 : 0;
  return 0;
}

}  // namespace

DiagnosticSummary Summarize(const Config& config) {
  DiagnosticSummary s;
  if (config.Route) {
    s.AutoDetectInterface = config.Route->AutoDetectInterface;
    s.RouteFinal = config.Route->Final;
    bool sawApps = false;
    bool hijackBeforeApps = false;
    bool anyHijack = false;
    for (const auto& rule : config.Route->Rules) {
      s.ProcessNameRules += static_cast<int>(rule.ProcessName.size());
      s.ProcessPathRules += static_cast<int>(rule.ProcessPath.size());
      if (rule.Action == "hijack-dns") {
        anyHijack = true;
        if (!sawApps) hijackBeforeApps = true;
      }
      if (!rule.ProcessName.empty() || !rule.ProcessPath.empty()) sawApps = true;
    }
    s.DNSHijackBeforeApps = sawApps ? hijackBeforeApps : anyHijack;
  }
  for (const auto& in : config.Inbounds) {
    if (in.Type != "tun") continue;
    s.AutoRoute = in.AutoRoute;
    s.StrictRoute = in.StrictRoute;
    for (const auto& addr : in.Address) {
      const int family = prefixFamily(addr);
      if (family == 4) s.TUNIPv4 = true;
      if (family == 6) s.TUNIPv6 = true;
    }
  }
  if (const auto final = config.DNS.find("final"); final != config.DNS.end() && final->second.is_string()) {
    s.DNSFinal = final->second.get<std::string>();
    const auto servers = config.DNS.find("servers");
    if (servers != config.DNS.end() && servers->second.is_array()) {
      for (const auto& server : servers->second) {
        if (!server.is_object()) continue;
        const auto tag = server.find("tag");
        if (tag == server.end() || !tag->is_string() || *tag != s.DNSFinal) continue;
        const auto detour = server.find("detour");
        if (detour != server.end() && detour->is_string()) s.DNSFinalDetour = detour->get<std::string>();
        break;
      }
    }
  }
  return s;
}

base::Result<DiagnosticSummary> ReadDiagnosticSummary(const std::string& cfgPath) {
  std::ifstream in(cfgPath, std::ios::binary);
  if (!in) {
    return base::Fail(base::Errorf("read sing-box diagnostic config: %w",
                                   base::Error(base::Fmt("open %s: %s", cfgPath, std::strerror(errno)))));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    return base::Fail(base::Errorf("read sing-box diagnostic config: %w",
                                   base::Error(base::Fmt("read %s: %s", cfgPath, std::strerror(errno)))));
  }
  auto config = DecodeConfig(text.str());
  if (!config) return base::Fail(base::Errorf("parse sing-box diagnostic config: %w", config.error()));
  return Summarize(*config);
}

}  // namespace korvane::sbox
