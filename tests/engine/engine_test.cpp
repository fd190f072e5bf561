/*
 * Checks the text form of the modes and the choice of listening ports. The port tests take real
 * free ports from the system, then offer them again through scripted pickers, so that repeats and
 * collisions happen on purpose. A port found free is not reserved by that, so the checks rely on
 * nobody else taking it meanwhile.
 */
#include <gtest/gtest.h>

#include "engine/mode.hpp"
#include "engine/ports.hpp"
#include "utils/port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane::engine {
namespace {

TEST(Mode, TextForms) {
  EXPECT_EQ(String(Mode::Proxy), "proxy");
  EXPECT_EQ(String(Mode::TUN), "tun");
  EXPECT_EQ(String(Mode::AppVPN), "app_vpn");
  // A value outside the enumeration gets the proxy text.
  EXPECT_EQ(String(static_cast<Mode>(7)), "proxy");
}

TEST(Ports, RequestedKeptZeroPickedBusyReplaced) {
  EXPECT_EQ(*pickFreePort(4321), 4321);
  auto picked = pickFreePort(0);
  ASSERT_TRUE(picked);
  EXPECT_GT(*picked, 0);
  EXPECT_TRUE(portFree(*picked));

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in a is still zero, so the kernel chooses one; getsockname below tells which.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int busy = ntohs(a.sin_port);
  EXPECT_FALSE(portFree(busy));

  auto ports = ensurePorts({.HTTP = busy, .SOCKS = *picked});
  ASSERT_TRUE(ports);
  EXPECT_NE(ports->HTTP, busy);
  EXPECT_TRUE(portFree(ports->HTTP));
  EXPECT_EQ(ports->SOCKS, *picked);
  ::close(fd);
}

// Scripted picks, in order.
PortPicker scripted(std::vector<int> picks) {
  // Copies of the returned closure share this position, so a copied picker continues the script
  // instead of starting it again.
  auto next = std::make_shared<std::size_t>(0);
  return [picks = std::move(picks), next]() -> base::Result<int> {
    if (*next >= picks.size()) return base::Fail("out of picks");
    return picks[(*next)++];
  };
}

TEST(Ports, NoTwoPortsOfARunAreEqual) {
  auto free = pickFree();
  ASSERT_TRUE(free);
  const int a = *free;
  auto other = pickFree({}, {a});
  ASSERT_TRUE(other);
  const int b = *other;
  ASSERT_NE(a, b);

  // A repeated pick is skipped.
  EXPECT_EQ(*pickFree(scripted({a, a, b}), {a}), b);
  // Equal requested ports: the SOCKS one is replaced.
  auto ports = ensurePorts({.HTTP = a, .SOCKS = a}, scripted({a, b}));
  // The script offers a and then b, but a already belongs to HTTP, so SOCKS can only end up with
  // b.
  ASSERT_TRUE(ports);
  EXPECT_EQ(ports->HTTP, a);
  EXPECT_EQ(ports->SOCKS, b);
  // A picker stuck on taken ports fails instead of looping.
  auto stuck = pickFree([a]() -> base::Result<int> { return a; }, {a});
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().Message(), "no free port apart from the ones already chosen after 32 picks");
  // A picker's own failure is passed on.
  EXPECT_EQ(pickFree(scripted({}), {}).error().Message(), "out of picks");
}

}  // namespace
}  // namespace korvane::engine
