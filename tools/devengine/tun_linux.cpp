#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <linux/ipv6.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "devengine/logger.hpp"
#include "devengine/tun.hpp"

namespace korvane::devengine {
namespace {

std::string errnoText() {
  std::string s = std::strerror(errno);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

base::Status ioctlOn(int family, unsigned long request, void* arg, const std::string& what) {
  int s = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return base::Fail(what + ": socket: " + errnoText());
  int rc = ::ioctl(s, request, arg);
  std::string err = rc < 0 ? errnoText() : "";
  ::close(s);
  if (rc < 0) return base::Fail(what + ": " + err);
  return {};
}

base::Status addAddress(const std::string& name, const std::string& cidr) {
  auto slash = cidr.find('/');
  std::string ip = cidr.substr(0, slash);
  int prefix = slash == std::string::npos ? -1 : std::atoi(cidr.c_str() + slash + 1);
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, ip.c_str(), &v4) == 1) {
    if (prefix < 0) prefix = 32;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    auto* sin = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
    sin->sin_family = AF_INET;
    sin->sin_addr = v4;
    if (auto ok = ioctlOn(AF_INET, SIOCSIFADDR, &ifr, "set address " + cidr); !ok) return ok;
    sin->sin_addr.s_addr = prefix == 0 ? 0 : htonl(~uint32_t{0} << (32 - prefix));
    return ioctlOn(AF_INET, SIOCSIFNETMASK, &ifr, "set netmask " + cidr);
  }
  if (inet_pton(AF_INET6, ip.c_str(), &v6) == 1) {
    in6_ifreq req{};
    req.ifr6_addr = v6;
    req.ifr6_prefixlen = static_cast<uint32_t>(prefix < 0 ? 128 : prefix);
    req.ifr6_ifindex = static_cast<int>(if_nametoindex(name.c_str()));
    return ioctlOn(AF_INET6, SIOCSIFADDR, &req, "set address " + cidr);
  }
  return base::Fail("parse address " + cidr + ": invalid prefix");
}

}  // namespace

base::Result<int> StartTun(const InboundOptions& o) {
  std::string where = "start inbound/tun[" + o.tag + "]: configure tun interface: ";
  std::string name = o.interface_name.empty() ? "tun0" : o.interface_name;
  if (name.size() >= IFNAMSIZ) return base::Fail(where + "interface name too long");
  int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) return base::Fail(where + "open /dev/net/tun: " + errnoText());
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (::ioctl(fd, TUNSETIFF, &ifr) < 0) {
    std::string err = errnoText();
    ::close(fd);
    return base::Fail(where + err);
  }
  auto fail = [&](const base::Error& e) -> base::Result<int> {
    ::close(fd);
    return base::Fail(where + e.Message());
  };
  if (o.mtu > 0) {
    ifreq m{};
    std::strncpy(m.ifr_name, name.c_str(), IFNAMSIZ - 1);
    m.ifr_mtu = o.mtu;
    if (auto ok = ioctlOn(AF_INET, SIOCSIFMTU, &m, "set mtu"); !ok) return fail(ok.error());
  }
  std::vector<std::string> v6;
  for (const auto& a : o.address) {
    if (a.find(':') != std::string::npos) {
      v6.push_back(a);  // after the link is up
      continue;
    }
    if (auto ok = addAddress(name, a); !ok) return fail(ok.error());
  }
  ifreq up{};
  std::strncpy(up.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (auto ok = ioctlOn(AF_INET, SIOCGIFFLAGS, &up, "get flags"); !ok) return fail(ok.error());
  up.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (auto ok = ioctlOn(AF_INET, SIOCSIFFLAGS, &up, "bring up"); !ok) return fail(ok.error());
  for (const auto& a : v6) {
    if (auto ok = addAddress(name, a); !ok) return fail(ok.error());
  }
  if (o.auto_route)
    LogWarn("inbound/tun[" + o.tag +
            "]: auto_route is not supported by the development engine, no routes installed");
  LogInfo("inbound/tun[" + o.tag + "]: started at " + name);
  std::thread([fd] {
    std::vector<char> packet(65536);
    while (::read(fd, packet.data(), packet.size()) >= 0 || errno == EINTR) {
    }
  }).detach();
  return fd;
}

}  // namespace korvane::devengine
