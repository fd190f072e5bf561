#include "engine/ports.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "base/format.hpp"
#include "utils/port.hpp"

namespace korvane::engine {
namespace {

// Two equal picks in a row are rare; this many in a row means the picker is
// stuck.
constexpr int kMaxPicks = 32;

base::Result<int> systemPick() {
  auto port = utils::PickFreePort();
  if (!port) return base::Fail(port.error());
  return static_cast<int>(*port);
}

}  // namespace

base::Result<int> pickFreePort(int requested, const PortPicker& pick, std::initializer_list<int> taken) {
  if (requested != 0) return requested;
  return pickFree(pick, taken);
}

base::Result<int> pickFree(const PortPicker& pick, std::initializer_list<int> taken) {
  for (int i = 0; i < kMaxPicks; ++i) {
    auto port = pick ? pick() : systemPick();
    if (!port) return port;
    if (std::find(taken.begin(), taken.end(), *port) == taken.end()) return port;
  }
  return base::Fail(base::Fmt("no free port apart from the ones already chosen after %d picks", kMaxPicks));
}

bool portFree(int port) {
  if (port <= 0 || port > 65535) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // As the engine's own listeners do, so a port in TIME_WAIT counts as free.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return ok;
}

base::Result<LocalPorts> ensurePorts(LocalPorts ports, const PortPicker& pick) {
  if (!portFree(ports.HTTP)) {
    auto fresh = pickFree(pick, {ports.SOCKS});
    if (!fresh) return base::Fail(fresh.error());
    ports.HTTP = *fresh;
  }
  if (!portFree(ports.SOCKS) || ports.SOCKS == ports.HTTP) {
    auto fresh = pickFree(pick, {ports.HTTP});
    if (!fresh) return base::Fail(fresh.error());
    ports.SOCKS = *fresh;
  }
  return ports;
}

}  // namespace korvane::engine
