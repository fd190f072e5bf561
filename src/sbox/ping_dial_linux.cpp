// The probe's dial: non-blocking connect and handshake against one deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/format.hpp"
#include "sbox/ping_internal.hpp"

namespace korvane::sbox::internal {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The TLS library writes with write(2); a peer that closes mid-handshake must
// not end the whole client with SIGPIPE. The signal is held back on this
// thread and a pending one caused by us is consumed.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigpending(&before_);
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~SigpipeHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&before_, SIGPIPE)) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec zero{0, 0};
      sigtimedwait(&pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t before_{};
  sigset_t old_{};
};

base::Error timeoutError() { return base::Error("i/o timeout"); }

// Waits for events on fd until deadline; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // let the next call report it
  }
}

base::Status connectOne(int fd, const addrinfo& ai, Clock::time_point deadline) {
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return {};
  if (errno != EINPROGRESS) return base::Fail(base::Fmt("connect: %s", std::strerror(errno)));
  if (!waitFor(fd, POLLOUT, deadline)) return base::Fail(timeoutError());
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) return base::Fail(base::Fmt("connect: %s", std::strerror(err)));
  return {};
}

std::string sslErrorText() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "connection closed during handshake";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

bool isIPLiteral(const std::string& name) {
  unsigned char buf[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, name.c_str(), buf) == 1 || ::inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

base::Status handshake(int fd, const DialTarget& target, Clock::time_point deadline) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!ctx) return base::Fail(base::Fmt("tls: %s", sslErrorText()));
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  if (target.verify) {
    SSL_CTX_set_default_verify_paths(ctx.get());
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  }
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
  if (!ssl) return base::Fail(base::Fmt("tls: %s", sslErrorText()));
  const bool ip = isIPLiteral(target.serverName);
  // Names go in the server-name extension; addresses are only checked.
  if (!ip && !target.serverName.empty()) SSL_set_tlsext_host_name(ssl.get(), target.serverName.c_str());
  if (target.verify) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
    if (ip) {
      X509_VERIFY_PARAM_set1_ip_asc(param, target.serverName.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(param, target.serverName.c_str(), 0);
    }
  }
  SSL_set_fd(ssl.get(), fd);
  SigpipeHeld held;
  ERR_clear_error();
  for (;;) {
    const int rc = SSL_connect(ssl.get());
    if (rc == 1) return {};
    const int why = SSL_get_error(ssl.get(), rc);
    short events = 0;
    if (why == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (why == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else {
      const long verify = SSL_get_verify_result(ssl.get());
      if (target.verify && verify != X509_V_OK) {
        ERR_clear_error();
        return base::Fail(
            base::Fmt("tls: failed to verify certificate: %s", X509_verify_cert_error_string(verify)));
      }
      if (why == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
        return base::Fail(errno ? base::Fmt("tls: %s", std::strerror(errno)) : std::string("tls: EOF"));
      }
      return base::Fail(base::Fmt("tls: %s", sslErrorText()));
    }
    if (!waitFor(fd, events, deadline)) return base::Fail(timeoutError());
  }
}

// getaddrinfo has no time limit of its own: a name is resolved on a task of
// its own, which the dial stops waiting for at the deadline.
base::Result<std::shared_ptr<addrinfo>> resolve(const DialTarget& target, Clock::time_point deadline) {
  struct Lookup {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;  // the dial gave up waiting; the task frees the result
    int rc = 0;
    addrinfo* list = nullptr;
  };
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  const std::string port = std::to_string(target.port);
  auto owned = [](addrinfo* list) { return std::shared_ptr<addrinfo>(list, ::freeaddrinfo); };

  addrinfo numeric = hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (::getaddrinfo(target.host.c_str(), port.c_str(), &numeric, &list) == 0) return owned(list);

  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host = target.host, port, hints] {
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    std::lock_guard lock(lookup->mu);
    if (lookup->abandoned) {
      if (found) ::freeaddrinfo(found);
      return;
    }
    lookup->rc = rc;
    lookup->list = found;
    lookup->done = true;
    lookup->cv.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mu);
  if (!lookup->cv.wait_until(lock, deadline, [&] { return lookup->done; })) {
    lookup->abandoned = true;
    return base::Fail(base::Fmt("lookup %s: i/o timeout", target.host));
  }
  if (lookup->rc != 0) return base::Fail(base::Fmt("lookup %s: %s", target.host, ::gai_strerror(lookup->rc)));
  return owned(lookup->list);
}

}  // namespace

base::Status dialOnce(const DialTarget& target, std::chrono::nanoseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  auto list = resolve(target, deadline);
  if (!list) return base::Fail(list.error());

  base::Status last = base::Fail("no addresses");
  for (const addrinfo* ai = list->get(); ai; ai = ai->ai_next) {
    if (Clock::now() >= deadline) return base::Fail(timeoutError());
    Fd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
    if (fd.get() < 0) {
      last = base::Fail(base::Fmt("socket: %s", std::strerror(errno)));
      continue;
    }
    last = connectOne(fd.get(), *ai, deadline);
    if (!last) continue;
    if (!target.tls) return {};
    return handshake(fd.get(), target, deadline);
  }
  return last;
}

}  // namespace korvane::sbox::internal
