#include "base/format.hpp"
#include "sysproxy/sysproxy_internal.hpp"

namespace korvane::sysproxy::internal {
namespace {

base::Error addrError(const std::string& addr, const char* why) {
  return base::Error(base::Fmt("address %s: %s", addr, why));
}

}  // namespace

base::Result<HostPort> splitHostPort(const std::string& addr) {
  const auto colon = addr.rfind(':');
  if (colon == std::string::npos) return base::Fail(addrError(addr, "missing port in address"));
  HostPort hp;
  if (!addr.empty() && addr[0] == '[') {
    const auto close = addr.find(']');
    if (close == std::string::npos) return base::Fail(addrError(addr, "missing ']' in address"));
    if (close + 1 == addr.size()) return base::Fail(addrError(addr, "missing port in address"));
    if (close + 1 != colon) return base::Fail(addrError(addr, "unexpected ']' in address"));
    hp.host = addr.substr(1, close - 1);
  } else {
    hp.host = addr.substr(0, colon);
    if (hp.host.find(':') != std::string::npos)
      return base::Fail(addrError(addr, "too many colons in address"));
  }
  if (hp.host.find_first_of("[]") != std::string::npos) {
    return base::Fail(addrError(addr, "unexpected '[' in address"));
  }
  hp.port = addr.substr(colon + 1);
  return hp;
}

}  // namespace korvane::sysproxy::internal
