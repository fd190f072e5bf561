/*
 * Lets a second start wake the first over a loopback TCP port hashed from the identifier.
 * EnsureOrSignal only connects: if something answers, it sends the show line and returns false;
 * the port itself is bound by StartListener. From there one detached thread accepts connections,
 * and each connection gets a thread of its own that runs handleShowCommand and then closes it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

#include "base/format.hpp"
#include "single/single.hpp"

namespace korvane::single {

namespace {

constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

class TcpListener final : public Listener, public std::enable_shared_from_this<TcpListener> {
 public:
  explicit TcpListener(int fd) : fd_(fd) {}
  ~TcpListener() override { Close(); }

  // Needs a shared_ptr to own the object already, or shared_from_this throws; StartListener
  // therefore uses make_shared first.
  void Start(std::function<void()> onShow) {
    // The accept task owns a reference, so the listener outlives it.
    std::thread([self = shared_from_this(), onShow = std::move(onShow)] { self->acceptLoop(onShow); }).detach();
  }

  // The lock and closed_ ensure that shutdown never hits a descriptor the accept loop has closed,
  // whose number may be in use again.
  void Close() override {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    // shutdown wakes the blocked accept; the accept task closes the descriptor.
    ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  void acceptLoop(const std::function<void()>& onShow) {
    for (;;) {
      const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The thread copies onShow, since it can outlive the accept loop whose reference it came
      // from.
      std::thread([conn, onShow] {
        handleShowCommand(conn, onShow);
        ::close(conn);
      }).detach();
    }
    // Marks the listener closed under the lock before the descriptor goes, so a later Close
    // returns early.
    std::lock_guard lock(mu_);
    closed_ = true;
    ::close(fd_);
  }

  std::mutex mu_;
  bool closed_ = false;
  int fd_;
};

}  // namespace

// The unsigned hash wraps by design, and ports fall in 30000 to 49999. An empty identifier leaves
// the offset: 2166136261 % 20000 = 16261, so port 46261.
std::uint16_t portNumberFor(const std::string& identifier) {
  std::uint32_t hash = kFnvOffset;
  for (unsigned char c : identifier) {
    hash ^= c;
    hash *= kFnvPrime;
  }
  return static_cast<std::uint16_t>(30000 + hash % 20000);
}

std::string portFor(const std::string& identifier) {
  return base::Fmt("127.0.0.1:%d", portNumberFor(identifier));
}

bool EnsureOrSignal(const std::string& identifier) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  const auto addr = loopback(portNumberFor(identifier));
  // A failed connect counts as no running instance, so the caller carries on as the first.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return true;
  }
  // The answer to the write does not matter: the other side shows itself or not.
  [[maybe_unused]] const auto n = ::send(fd, "show\n", 5, MSG_NOSIGNAL);
  ::close(fd);
  return false;
}

std::shared_ptr<Listener> StartListener(const std::string& identifier, std::function<void()> onShow) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // Allows binding while connections of an earlier listener are still in TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const auto addr = loopback(portNumberFor(identifier));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return nullptr;
  }
  auto listener = std::make_shared<TcpListener>(fd);
  listener->Start(std::move(onShow));
  return listener;
}

void handleShowCommand(int fd, const std::function<void()>& onShow) {
  // One line of at most the reader's buffer; a read error keeps what came.
  constexpr std::size_t kBuffer = 4096;
  std::string line;
  char buf[kBuffer];
  while (line.size() < kBuffer) {
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, kBuffer - line.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
    if (line.find('\n') != std::string::npos) break;
  }
  // Drops whatever arrived after the first newline in the same read, so " Show \r\nabc" is reduced
  // to "show" by the steps below.
  if (const auto nl = line.find('\n'); nl != std::string::npos) line.resize(nl + 1);
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto first = line.find_first_not_of(" \t\r\n\v\f");
  const auto last = line.find_last_not_of(" \t\r\n\v\f");
  // Blank input has no first character to keep, and substr would throw on npos.
  const std::string request = first == std::string::npos ? "" : line.substr(first, last - first + 1);
  if (request == "show" && onShow) onShow();
}

}  // namespace korvane::single
