#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "base/log.hpp"
#include "base/tasks.hpp"
#include "single/request.hpp"
#include "single/single.hpp"
#include "single/socket_linux.hpp"

namespace korvane::single {

namespace {

using base::Clock;
using std::chrono::milliseconds;

// Connections served at once; more wait in the kernel's queue.
constexpr std::size_t kMaxConnections = 64;
// Pauses after accept ran out of descriptors or memory.
constexpr milliseconds kFirstBackoff{50};
constexpr milliseconds kLongestBackoff{1000};

// Errors after which the next accept can work at once: the connection that
// failed is gone, or the network error belongs to it (accept(2) on Linux).
bool retryAtOnce(int err) {
  switch (err) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

// Errors that mean the socket itself is unusable.
bool fatal(int err) { return err == EBADF || err == ENOTSOCK || err == EINVAL || err == EFAULT; }

struct Connection {
  int fd;
  Clock::time_point deadline;
  RequestReader reader;
};

// What the serving task uses; shared with it, so it outlives the handle if
// the task is let go after the close bound.
struct Serving {
  Serving(int listening, ShowHandler show) : listenFd(listening), onShow(std::move(show)) {}
  ~Serving() {
    if (wakeFd >= 0) ::close(wakeFd);
  }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

  const int listenFd;
  int wakeFd = -1;
  const ShowHandler onShow;
  std::atomic<bool> closing{false};
};

void finish(Serving& s, Connection& c) {
  ::close(c.fd);
  if (!c.reader.Shows() || !s.onShow) return;
  try {
    s.onShow(ShowRequest{c.reader.ActivationToken()});
  } catch (const std::exception& e) {
    base::Log("[WARN] single instance: show failed: %v", e.what());
  } catch (...) {
    base::Log("[WARN] single instance: show failed");
  }
}

// Takes every connection waiting now. Returns false when the socket is
// unusable; sets pausedUntil when accept has to wait for resources.
bool acceptWaiting(Serving& s, std::vector<Connection>& conns, Clock::time_point& pausedUntil,
                   milliseconds& backoff) {
  while (conns.size() < kMaxConnections) {
    const int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      conns.push_back(Connection{fd, Clock::now() + kReadLimit, {}});
      backoff = milliseconds{0};
      continue;
    }
    const int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK) return true;
    if (retryAtOnce(err)) continue;
    if (fatal(err)) {
      base::Log("[WARN] single instance: accept: %v; the listener stops", std::strerror(err));
      return false;
    }
    // Out of descriptors (EMFILE, ENFILE) or memory: the connection stays
    // queued; wait for open ones to end, then try again.
    if (backoff.count() == 0) base::Log("[WARN] single instance: accept: %v; retrying", std::strerror(err));
    backoff = std::clamp(backoff * 2, kFirstBackoff, kLongestBackoff);
    pausedUntil = Clock::now() + backoff;
    return true;
  }
  return true;
}

int millisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::ceil<milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

// One task serves the port: the listening socket, the wake-up descriptor and
// every open connection in one poll.
void serve(Serving& s) {
  std::vector<Connection> conns;
  std::vector<pollfd> fds;
  Clock::time_point pausedUntil{};
  milliseconds backoff{0};
  bool usable = true;
  while (usable && !s.closing.load()) {
    const auto now = Clock::now();
    const bool accepting = now >= pausedUntil && conns.size() < kMaxConnections;
    fds.clear();
    fds.push_back({s.wakeFd, POLLIN, 0});
    fds.push_back({accepting ? s.listenFd : -1, POLLIN, 0});
    std::optional<Clock::time_point> next;
    if (!accepting && now < pausedUntil) next = pausedUntil;
    for (const auto& c : conns) {
      fds.push_back({c.fd, POLLIN, 0});
      next = next ? std::min(*next, c.deadline) : c.deadline;
    }
    const int timeout = next ? millisecondsUntil(*next) : -1;
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      base::Log("[WARN] single instance: poll: %v; the listener stops", std::strerror(errno));
      break;
    }
    if (fds[0].revents != 0 || s.closing.load()) break;

    const auto after = Clock::now();
    std::vector<Connection> open;
    open.reserve(conns.size());
    for (std::size_t i = 0; i < conns.size(); ++i) {
      auto& c = conns[i];
      const bool complete = (fds[i + 2].revents != 0 && c.reader.ReadAvailable(c.fd)) || after >= c.deadline;
      if (complete) {
        finish(s, c);
      } else {
        open.push_back(std::move(c));
      }
    }
    conns = std::move(open);
    if (fds[1].revents != 0 || (!accepting && after >= pausedUntil)) {
      usable = acceptWaiting(s, conns, pausedUntil, backoff);
    }
  }
  for (const auto& c : conns) ::close(c.fd);
  ::close(s.listenFd);
}

class PollListener final : public Listener {
 public:
  explicit PollListener(std::shared_ptr<Serving> serving) : serving_(std::move(serving)) {}
  ~PollListener() override { Close(); }

  bool Start() {
    return tasks_.Go([s = serving_](const base::Context&) { serve(*s); });
  }

  void Close() override {
    if (serving_->closing.exchange(true)) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(serving_->wakeFd, &one, sizeof one);
    tasks_.Close();
  }

 private:
  std::shared_ptr<Serving> serving_;
  base::TaskGroup tasks_;
};

}  // namespace

std::shared_ptr<Listener> StartListener(const std::string& identifier, ShowHandler onShow) {
  const auto port = portNumberFor(identifier);
  int fd = takeReserved(port);
  if (fd < 0) fd = listenOnLoopback(port);
  if (fd < 0) return nullptr;
  // The task takes every queued connection until accept would block.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  auto serving = std::make_shared<Serving>(fd, std::move(onShow));
  serving->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (serving->wakeFd < 0) {
    ::close(fd);
    return nullptr;
  }
  auto listener = std::make_shared<PollListener>(serving);
  if (!listener->Start()) {
    ::close(fd);
    return nullptr;
  }
  return listener;
}

std::shared_ptr<Listener> StartListener(const std::string& identifier, std::function<void()> onShow) {
  if (!onShow) return StartListener(identifier, ShowHandler());
  return StartListener(identifier, [onShow = std::move(onShow)](const ShowRequest&) { onShow(); });
}

}  // namespace korvane::single
