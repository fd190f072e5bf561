#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "single/single.hpp"
#include "single/socket_linux.hpp"

namespace korvane::single {

namespace {

// A listener that takes longer than this to complete a connection is taken
// as a running instance that is busy.
constexpr int kConnectLimitMs = 2000;
// The port's holder may be letting go of it just now: a few more tries.
constexpr int kAttempts = 4;
constexpr auto kAttemptPause = std::chrono::milliseconds(50);

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

struct Reserved {
  std::mutex mu;
  std::map<std::uint16_t, int> fds;
};

Reserved& reserved() {
  // Never destroyed: the sockets live as long as the process.
  static auto* r = new Reserved;
  return *r;
}

enum class Reach { Signalled, Unreachable };

// Connects to the port and sends the show request, in one write; the answer
// does not matter: the other side shows itself or not.
Reach signalRunning(std::uint16_t port, std::string_view activationToken) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Reach::Unreachable;
  const auto addr = loopback(port);
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, kConnectLimitMs);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
      // Something listens there but does not take connections in time.
      ::close(fd);
      return Reach::Signalled;
    }
    int err = 0;
    socklen_t len = sizeof err;
    connected = rc > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  if (connected) {
    std::string request = "show\n";
    if (ValidActivationToken(activationToken)) {
      request += std::string(kActivationTokenKey) + " " + std::string(activationToken) + "\n";
    }
    [[maybe_unused]] const auto n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ::close(fd);
  return connected ? Reach::Signalled : Reach::Unreachable;
}

}  // namespace

int listenOnLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Lets a new instance bind over connections of the last one that are still
  // closing; a socket that listens already keeps the port to itself.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const auto addr = loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

void keepReserved(std::uint16_t port, int fd) {
  auto& r = reserved();
  std::lock_guard lock(r.mu);
  if (const auto it = r.fds.find(port); it != r.fds.end()) ::close(it->second);
  r.fds[port] = fd;
}

bool holdsReserved(std::uint16_t port) {
  auto& r = reserved();
  std::lock_guard lock(r.mu);
  return r.fds.contains(port);
}

int takeReserved(std::uint16_t port) {
  auto& r = reserved();
  std::lock_guard lock(r.mu);
  const auto it = r.fds.find(port);
  if (it == r.fds.end()) return -1;
  const int fd = it->second;
  r.fds.erase(it);
  return fd;
}

bool EnsureOrSignal(const std::string& identifier, std::string_view activationToken) {
  const auto port = portNumberFor(identifier);
  if (holdsReserved(port)) return true;
  // Binding decides: of processes started at once only one can listen.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kAttemptPause);
    if (const int fd = listenOnLoopback(port); fd >= 0) {
      keepReserved(port, fd);
      return true;
    }
    if (signalRunning(port, activationToken) == Reach::Signalled) return false;
  }
  return true;
}

}  // namespace korvane::single
