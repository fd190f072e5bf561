#include "engine/ports.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "utils/port.hpp"

namespace korvane::engine {

base::Result<int> pickFreePort(int requested) {
  if (requested != 0) return requested;
  return pickFree();
}

base::Result<int> pickFree() {
  auto port = utils::PickFreePort();
  if (!port) return base::Fail(port.error());
  return static_cast<int>(*port);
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

base::Result<LocalPorts> ensurePorts(LocalPorts ports) {
  for (int* port : {&ports.HTTP, &ports.SOCKS}) {
    if (portFree(*port)) continue;
    auto fresh = pickFree();
    if (!fresh) return base::Fail(fresh.error());
    *port = *fresh;
  }
  return ports;
}

}  // namespace korvane::engine
