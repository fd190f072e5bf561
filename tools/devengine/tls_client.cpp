// TLS over a blocking socket, made non-blocking after the handshake so that a
// reader and a writer on two threads can share one SSL object under a lock
// held only for each call.
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "devengine/transport.hpp"

namespace korvane::devengine {
namespace {

std::string sslErrorText() {
  unsigned long e = ERR_get_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

bool isIpLiteral(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

class TlsStream : public Stream {
 public:
  TlsStream(StreamPtr tcp, int fd, SSL_CTX* ctx, SSL* ssl)
      : tcp_(std::move(tcp)), fd_(fd), ctx_(ctx), ssl_(ssl) {}
  ~TlsStream() override {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
  }

  base::Result<size_t> Read(void* buf, size_t len) override {
    for (;;) {
      int err;
      {
        std::lock_guard lock(mu_);
        size_t got = 0;
        if (SSL_read_ex(ssl_, buf, len, &got) == 1) return got;
        err = SSL_get_error(ssl_, 0);
        if (err == SSL_ERROR_SSL) ERR_clear_error();
      }
      if (err == SSL_ERROR_ZERO_RETURN || closed_) return size_t{0};
      if (err == SSL_ERROR_WANT_READ) {
        if (!waitFor(POLLIN)) return size_t{0};
      } else if (err == SSL_ERROR_WANT_WRITE) {
        if (!waitFor(POLLOUT)) return size_t{0};
      } else {
        return size_t{0};
      }
    }
  }

  base::Status Write(const void* buf, size_t len) override {
    auto* p = static_cast<const char*>(buf);
    while (len > 0) {
      int err;
      {
        std::lock_guard lock(mu_);
        size_t written = 0;
        if (SSL_write_ex(ssl_, p, len, &written) == 1) {
          p += written;
          len -= written;
          continue;
        }
        err = SSL_get_error(ssl_, 0);
        if (err == SSL_ERROR_SSL) ERR_clear_error();
      }
      if (closed_) return base::Fail("write: use of closed connection");
      if (err == SSL_ERROR_WANT_WRITE) {
        if (!waitFor(POLLOUT)) return base::Fail("write: connection closed");
      } else if (err == SSL_ERROR_WANT_READ) {
        if (!waitFor(POLLIN)) return base::Fail("write: connection closed");
      } else {
        return base::Fail("write: tls error");
      }
    }
    return {};
  }

  void CloseWrite() override {
    std::lock_guard lock(mu_);
    SSL_shutdown(ssl_);
  }

  void Close() override {
    closed_ = true;
    tcp_->Close();
  }

 private:
  bool waitFor(short events) {
    pollfd p{fd_, events, 0};
    for (;;) {
      int rc = ::poll(&p, 1, 1000);
      if (closed_) return false;
      if (rc > 0) return !(p.revents & POLLNVAL);
      if (rc < 0 && errno != EINTR) return false;
    }
  }

  StreamPtr tcp_;
  int fd_;
  SSL_CTX* ctx_;
  SSL* ssl_;
  std::mutex mu_;
  std::atomic<bool> closed_{false};
};

}  // namespace

base::Result<StreamPtr> TlsClient(StreamPtr tcp, int fd, const std::string& serverName, bool insecure,
                                  const std::string& alpn) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return base::Fail("tls: " + sslErrorText());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_default_verify_paths(ctx);
  if (const char* ca = std::getenv("KORVANE_DEVENGINE_CA_FILE"); ca && *ca) {
    if (SSL_CTX_load_verify_locations(ctx, ca, nullptr) != 1) {
      std::string e = sslErrorText();
      SSL_CTX_free(ctx);
      return base::Fail(std::string("tls: load CA file ") + ca + ": " + e);
    }
  }
  SSL_CTX_set_verify(ctx, insecure ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
  SSL* ssl = SSL_new(ctx);
  if (!ssl) {
    SSL_CTX_free(ctx);
    return base::Fail("tls: " + sslErrorText());
  }
  if (!isIpLiteral(serverName)) {
    SSL_set_tlsext_host_name(ssl, serverName.c_str());
    SSL_set1_host(ssl, serverName.c_str());
  } else {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), serverName.c_str());
  }
  if (!alpn.empty()) {
    std::string wire(1, static_cast<char>(alpn.size()));
    wire += alpn;
    SSL_set_alpn_protos(ssl, reinterpret_cast<const unsigned char*>(wire.data()),
                        static_cast<unsigned>(wire.size()));
  }
  SSL_set_fd(ssl, fd);
  if (SSL_connect(ssl) != 1) {
    long verify = SSL_get_verify_result(ssl);
    std::string why = verify != X509_V_OK ? std::string("tls: failed to verify certificate: x509: ") +
                                                X509_verify_cert_error_string(verify)
                                          : "tls: handshake: " + sslErrorText();
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return base::Fail(why);
  }
  if (!alpn.empty()) {
    const unsigned char* got = nullptr;
    unsigned int gotLen = 0;
    SSL_get0_alpn_selected(ssl, &got, &gotLen);
    if (std::string(reinterpret_cast<const char*>(got ? got : reinterpret_cast<const unsigned char*>("")),
                    gotLen) != alpn) {
      SSL_free(ssl);
      SSL_CTX_free(ctx);
      return base::Fail("tls: the server did not agree on " + alpn);
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return StreamPtr(std::make_unique<TlsStream>(std::move(tcp), fd, ctx, ssl));
}

}  // namespace korvane::devengine
