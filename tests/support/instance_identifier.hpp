// Single-instance identifiers for tests: a random one whose port nothing
// holds at the moment (the ports lie inside Linux's range for outgoing
// connections, so a fixed or blindly random one is sometimes taken).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>

#include "single/single.hpp"

namespace korvane::testsupport {

// Empty when no free port was found in many tries.
inline std::string FreeInstanceIdentifier(const std::string& prefix = "test.korvane") {
  std::mt19937_64 rng(std::random_device{}());
  for (int i = 0; i < 200; ++i) {
    std::string id = prefix + "." + std::to_string(rng());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(single::portNumberFor(id));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free =
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    if (free) return id;
  }
  return {};
}

}  // namespace korvane::testsupport
