// How a forwarded connection ends: a client that stops sending still gets
// an answer that keeps coming, however long it takes in all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "engine_fixture.hpp"

namespace korvane::devengine_test {
namespace {

int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// SOCKS5 CONNECT to 127.0.0.1:target through the engine; the connected
// socket or -1.
int socksConnect(int socksPort, int target) {
  int fd = connectLoopback(socksPort);
  if (fd < 0) return -1;
  unsigned char req[] = {5,
                         1,
                         0,
                         5,
                         1,
                         0,
                         1,
                         127,
                         0,
                         0,
                         1,
                         static_cast<unsigned char>(target >> 8),
                         static_cast<unsigned char>(target)};
  unsigned char hello[2], reply[10];
  if (::send(fd, req, sizeof req, MSG_NOSIGNAL) != sizeof req || ::recv(fd, hello, 2, MSG_WAITALL) != 2 ||
      ::recv(fd, reply, 10, MSG_WAITALL) != 10 || reply[1] != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(DevEngineRelay, AHalfClosedClientGetsTheWholeSlowAnswer) {
  // A server that waits for the end of the request, then answers in eight
  // pieces over more than six seconds.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  int target = ntohs(a.sin_port);
  auto e = StartEngine(DirectConfig());
  ASSERT_TRUE(Started(*e)) << e->proc->Output();
  std::thread server([listener] {
    int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) return;
    char buf[256];
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
    for (char piece = 'a'; piece < 'a' + 8; ++piece) {
      std::this_thread::sleep_for(800ms);
      (void)::send(c, &piece, 1, MSG_NOSIGNAL);
    }
    ::close(c);
  });

  int fd = socksConnect(e->Port("inbound/socks[socks-in]: tcp server started at"), target);
  std::string got;
  if (fd >= 0) {
    EXPECT_EQ(::send(fd, "request", 7, MSG_NOSIGNAL), 7);
    ::shutdown(fd, SHUT_WR);
    char buf[64];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
  } else {
    ADD_FAILURE() << "SOCKS connect failed";
    ::shutdown(listener, SHUT_RDWR);  // wakes the server's accept
  }
  server.join();
  ::close(listener);
  EXPECT_EQ(got, "abcdefgh") << e->proc->Output();
}

}  // namespace
}  // namespace korvane::devengine_test
