// The probe against real loopback servers: plain TCP, TLS with a certificate
// made here, a server that never answers the handshake.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/format.hpp"
#include "sbox/ping.hpp"
#include "sbox/ping_internal.hpp"
#include "support/engine_fakes.hpp"
#include "support/temp_dir.hpp"

namespace korvane::sbox {
namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;

// A self-signed certificate for the given DNS names.
struct Certificate {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  explicit Certificate(const std::vector<std::string>& names) {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(names[0].c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, subject);
    std::string san;
    for (const auto& n : names) san += (san.empty() ? "DNS:" : ",DNS:") + n;
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, san.c_str());
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    X509_sign(cert, key, EVP_sha256());
  }
  ~Certificate() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  void WritePEM(const std::filesystem::path& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
  }
};

// A loopback listener answering in one of a few ways, on its own thread.
class Server {
 public:
  enum class Kind { Plain, TLS, Silent };

  Server(Kind kind, const Certificate* cert = nullptr, bool v6 = false) : kind_(kind) {
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd_, 16) != 0) return;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    if (cert) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate(ctx_, cert->cert);
      SSL_CTX_use_PrivateKey(ctx_, cert->key);
    }
    if (kind_ != Kind::Silent) thread_ = std::thread([this] { loop(); });
  }
  ~Server() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  int Port() const { return port_; }
  int Connections() const { return connections_; }
  std::vector<std::string> ServerNames() const {
    std::lock_guard lock(mu_);
    return names_;
  }
  // Connection number n (from 1) is closed without a handshake.
  void DropConnection(int n) { drop_ = n; }

 private:
  void loop() {
    // The probe closes right after its handshake; writes after that must not kill the test.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      const int n = ++connections_;
      if (kind_ == Kind::TLS && n != drop_) {
        timeval tv{2, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) == 1) {
          const char* sni = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
          std::lock_guard lock(mu_);
          names_.push_back(sni ? sni : "");
        }
        SSL_free(ssl);
      }
      ::close(c);
    }
  }
  Kind kind_;
  int fd_ = -1;
  int port_ = 0;
  SSL_CTX* ctx_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> drop_{0};
  mutable std::mutex mu_;
  std::vector<std::string> names_;
};

// The server counts on its own thread; give it time to catch up.
template <class F>
auto settled(F read, decltype(read()) want) {
  for (int i = 0; i < 200 && read() != want; ++i) std::this_thread::sleep_for(10ms);
  return read();
}

std::string vless(const std::string& host, int port, const std::string& query) {
  return base::Fmt("vless://11111111-2222-3333-4444-555555555555@%s:%d?%s", host, port, query);
}

std::string vmess(const std::string& json) {
  std::string out(4 * ((json.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(json.data()), static_cast<int>(json.size()));
  out.resize(static_cast<std::size_t>(n));
  return "vmess://" + out;
}

TEST(Ping, PlainTcpSucceedsWithOneConnection) {
  Server server(Server::Kind::Plain);
  auto took = PingRawURL(vless("127.0.0.1", server.Port(), "security=none&type=tcp"), 2s, 1);
  ASSERT_TRUE(took) << took.error().Message();
  EXPECT_GT(took->count(), 0);
  EXPECT_EQ(settled([&] { return server.Connections(); }, 1), 1);

  // A name is resolved, and every address it has is tried in turn.
  auto named = PingRawURL(vless("localhost", server.Port(), "security=none"), 2s, 1);
  ASSERT_TRUE(named) << named.error().Message();
  EXPECT_EQ(settled([&] { return server.Connections(); }, 2), 2);
}

TEST(Ping, RealityIgnoresTrustButTlsVerifies) {
  Certificate cert({"www.example.test"});
  Server server(Server::Kind::TLS, &cert);
  auto reality =
      PingRawURL(vless("127.0.0.1", server.Port(), "security=reality&sni=www.example.test"), 2s, 1);
  ASSERT_TRUE(reality) << reality.error().Message();
  EXPECT_EQ(settled([&] { return server.ServerNames(); }, {"www.example.test"}),
            (std::vector<std::string>{"www.example.test"}));

  auto tls = PingRawURL(vless("127.0.0.1", server.Port(), "security=tls&sni=www.example.test"), 2s, 1);
  ASSERT_FALSE(tls);
  const std::string prefix = base::Fmt("dial 127.0.0.1:%d: ", server.Port());
  EXPECT_EQ(tls.error().Message().rfind(prefix, 0), 0u) << tls.error().Message();
  EXPECT_NE(tls.error().Message().find("certificate"), std::string::npos) << tls.error().Message();
}

TEST(Ping, VmessUsesHostHeaderAsServerNameAndVerifiesIt) {
  TempDir dir;
  Certificate cert({"cdn.example.test"});
  cert.WritePEM(dir / "ca.pem");
  testsupport::EnvChanges env;
  env.Set("SSL_CERT_FILE", (dir / "ca.pem").string());
  Server server(Server::Kind::TLS, &cert);
  const std::string body =
      base::Fmt(R"({"v":"2","add":"127.0.0.1","port":"%d","id":"11111111-2222-3333-4444-555555555555",)"
                R"("net":"ws","host":"%s","path":"/ws","tls":"tls"})",
                server.Port(), "%s");
  auto ok = PingRawURL(vmess(base::Fmt(body, "cdn.example.test")), 2s, 1);
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(settled([&] { return server.ServerNames(); }, {"cdn.example.test"}),
            (std::vector<std::string>{"cdn.example.test"}));

  // The same server under a name its certificate does not carry is unreachable.
  EXPECT_FALSE(PingRawURL(vmess(base::Fmt(body, "other.example.test")), 2s, 1));
}

TEST(Ping, Ipv6LiteralIsBracketed) {
  Server server(Server::Kind::Plain, nullptr, true);
  if (server.Port() == 0) GTEST_SKIP() << "no IPv6 loopback here";
  const int port = server.Port();
  auto ok = PingRawURL(vless("[::1]", port, "security=none"), 2s, 1);
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(internal::pingTarget(*urlparse::ParseLink(vless("[::1]", port, ""))).address,
            base::Fmt("[::1]:%d", port));
}

TEST(Ping, HandshakeThatNeverEndsTimesOutWithinTheLimit) {
  Server server(Server::Kind::Silent);
  const auto begin = std::chrono::steady_clock::now();
  auto r = PingRawURL(vless("127.0.0.1", server.Port(), "security=reality&sni=a.test"), 300ms, 1);
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), base::Fmt("dial 127.0.0.1:%d: i/o timeout", server.Port()));
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
}

TEST(Ping, AttemptsCountAndOnlyAllFailuresFail) {
  Certificate cert({"a.test"});
  Server server(Server::Kind::TLS, &cert);
  server.DropConnection(2);
  const std::string link = vless("127.0.0.1", server.Port(), "security=reality&sni=a.test");
  auto r = PingRawURL(link, 2s, 3);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(settled([&] { return server.Connections(); }, 3), 3);
  EXPECT_EQ(settled([&] { return server.ServerNames().size(); }, 2), 2u);

  ASSERT_TRUE(PingRawURL(link, 2s, 0));
  EXPECT_EQ(settled([&] { return server.Connections(); }, 4), 4) << "a count of 0 makes one attempt";
}

TEST(Ping, RefusedAndUnparsable) {
  int port;
  {
    Server gone(Server::Kind::Silent);
    port = gone.Port();
  }
  auto refused = PingRawURL(vless("127.0.0.1", port, "security=none"), 1s, 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), base::Fmt("dial 127.0.0.1:%d: connect: Connection refused", port));

  auto bad = PingRawURL("vless://@127.0.0.1:1", 1s, 1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "parse link: VLESS id (uuid) missing before @");
}

TEST(Ping, MedianOfSuccessfulTimes) {
  using ns = std::chrono::nanoseconds;
  struct Case {
    std::vector<ns> times;
    ns want;
  } cases[] = {
      {{ns(7)}, ns(7)},
      {{ns(30), ns(10), ns(20)}, ns(20)},
      {{ns(5), ns(2)}, ns(3)},  // mean 3.5 rounds down
      {{ns(40), ns(10), ns(30), ns(20)}, ns(25)},
  };
  for (const auto& c : cases) EXPECT_EQ(internal::medianOf(c.times), c.want);
}

}  // namespace
}  // namespace korvane::sbox
