// Loopback peers for tunnel tests, header-only because they need
// cpp-httplib, which only the executables that include this link
// (PkgConfig::HTTPLIB): a web server with a random page, a curl fetch through
// a proxy, a self-signed certificate, and a real v2ray server.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "support/devengine_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testsupport {

// Serves GET /page (bytes random per server) on 127.0.0.1 and an ephemeral
// port; POST /upload answers with Digest() of the body it received.
class PageServer {
 public:
  explicit PageServer(size_t size) : page_(size, '\0') {
    std::mt19937_64 rng(std::random_device{}());
    for (auto& c : page_) c = static_cast<char>(rng());
    server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page_, "application/octet-stream");
    });
    server_.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(Digest(req.body), "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  int Port() const { return port_; }
  const std::string& Page() const { return page_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }
  std::string UploadUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  // Length and a hash of the bytes, as text.
  static std::string Digest(const std::string& bytes) {
    return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
  }

 private:
  std::string page_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct FetchResult {
  int exitStatus = -1;  // curl's exit status
  std::string body;
  std::string output;  // curl's messages
};

// proxyArgs: {"--socks5-hostname", "127.0.0.1:P"} or {"-x", "http://127.0.0.1:P"}
// (add "-p" for a CONNECT tunnel).
inline FetchResult CurlFetch(const std::vector<std::string>& proxyArgs, const std::string& url,
                             int maxSeconds = 30) {
  TempDir dir;
  std::string out = (dir / "body").string();
  std::vector<std::string> argv{
      "/usr/bin/curl", "-sS", "--noproxy", "", "--max-time", std::to_string(maxSeconds), "-o", out};
  argv.insert(argv.end(), proxyArgs.begin(), proxyArgs.end());
  argv.push_back(url);
  // curl must not pick up a proxy from the test's environment.
  auto p = ChildProcess::Start(argv, {{"http_proxy", ""},
                                      {"https_proxy", ""},
                                      {"all_proxy", ""},
                                      {"HTTP_PROXY", ""},
                                      {"HTTPS_PROXY", ""},
                                      {"ALL_PROXY", ""}});
  FetchResult r;
  auto status = p->Wait(std::chrono::seconds(maxSeconds + 10));
  if (status && WIFEXITED(*status)) r.exitStatus = WEXITSTATUS(*status);
  r.output = p->Output();
  r.body = ReadFile(out);
  return r;
}

// A self-signed certificate for "localhost" and 127.0.0.1, made by the
// openssl tool; it is its own CA.
struct TestCertificate {
  std::string certFile;
  std::string keyFile;
};

inline TestCertificate MakeCertificate(const TempDir& dir) {
  TestCertificate c{(dir / "cert.pem").string(), (dir / "key.pem").string()};
  auto p = ChildProcess::Start({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", c.keyFile, "-out",
                                c.certFile, "-days", "2", "-subj", "/CN=localhost", "-addext",
                                "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  p->Wait(std::chrono::seconds(30));
  return c;
}

// What a v2ray inbound speaks.
struct V2rayInbound {
  std::string protocol;  // "vless" or "vmess"
  // "tcp", "ws" or "http" (with TLS HTTP/2, without it TCP with an HTTP/1.1
  // request head)
  std::string network;
  bool tls = false;
  std::string uuid;
  std::string path = "/ws";
};

// Debian's v2ray with one inbound on 127.0.0.1 and a freedom outbound. VMess
// clients must use the AEAD header (the legacy one is refused).
class V2rayServer {
 public:
  V2rayServer(const V2rayInbound& in, const TempDir& dir, const TestCertificate* cert) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreeLoopbackPort();
      std::string config = configFor(in, cert);
      std::string path = (dir / "v2ray.json").string();
      std::ofstream(path) << config;
      proc_ = ChildProcess::Start({"/usr/bin/v2ray", "-config", path}, {{"V2RAY_VMESS_AEAD_FORCED", "true"}});
      if (proc_->WaitForOutput("started", std::chrono::seconds(10)) && waitListening()) return;
      proc_.reset();
    }
  }
  bool Ok() const { return proc_ != nullptr; }
  int Port() const { return port_; }
  std::string Output() const { return proc_ ? proc_->Output() : ""; }
  ChildProcess* Process() const { return proc_.get(); }

 private:
  bool waitListening() {
    for (int i = 0; i < 200; ++i) {
      if (!proc_->Running()) return false;
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port_));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  std::string configFor(const V2rayInbound& in, const TestCertificate* cert) const {
    std::string client = in.protocol == "vless" ? R"({"id":")" + in.uuid + R"("})"
                                                : R"({"id":")" + in.uuid + R"(","alterId":0})";
    std::string settings =
        R"({"clients":[)" + client + "]" + (in.protocol == "vless" ? R"(,"decryption":"none"})" : "}");
    bool h2 = in.network == "http" && in.tls;
    std::string stream = R"({"network":")" +
                         std::string(in.network == "ws" ? "ws"
                                     : h2               ? "http"
                                                        : "tcp") +
                         "\"";
    if (in.network == "ws") stream += R"(,"wsSettings":{"path":")" + in.path + "\"}";
    if (h2) {
      stream += R"(,"httpSettings":{"path":")" + in.path + R"(","host":["localhost"]})";
    } else if (in.network == "http") {
      stream += R"(,"tcpSettings":{"header":{"type":"http","request":{"path":[")" + in.path + R"("]}}})";
    }
    if (in.tls && cert) {
      stream += R"(,"security":"tls","tlsSettings":{"certificates":[{"certificateFile":")" + cert->certFile +
                R"(","keyFile":")" + cert->keyFile + "\"}]}";
    }
    stream += "}";
    return R"({"log":{"loglevel":"info"},"inbounds":[{"listen":"127.0.0.1","port":)" + std::to_string(port_) +
           R"(,"protocol":")" + in.protocol + R"(","settings":)" + settings + R"(,"streamSettings":)" +
           stream + R"(}],"outbounds":[{"protocol":"freedom"}]})";
  }

  int port_ = 0;
  std::unique_ptr<ChildProcess> proc_;
};

inline std::string Base64(const std::string& in) {
  static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out.push_back(tbl[(v >> k) & 63]);
  }
  if (i < in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    if (i + 1 < in.size()) v |= uint8_t(in[i + 1]) << 8;
    out.push_back(tbl[(v >> 18) & 63]);
    out.push_back(tbl[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? tbl[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// The share link a subscription would carry for that server.
inline std::string ShareLink(const V2rayInbound& in, int port, const std::string& uuid) {
  if (in.protocol == "vless") {
    std::string q = "type=" + in.network;
    if (in.network == "ws") q += "&path=%2Fws&host=localhost";
    if (in.tls) q += "&security=tls&sni=localhost";
    return "vless://" + uuid + "@127.0.0.1:" + std::to_string(port) + "?" + q + "#e2e";
  }
  nlohmann::ordered_json body{{"v", "2"},
                              {"ps", "e2e"},
                              {"add", "127.0.0.1"},
                              {"port", port},
                              {"id", uuid},
                              {"aid", "0"},
                              {"net", in.network == "ws" ? "ws" : "tcp"},
                              {"type", in.network == "http" ? "http" : "none"},
                              {"host", "localhost"},
                              {"path", in.network == "ws" ? "/ws" : ""},
                              {"tls", in.tls ? "tls" : ""},
                              {"sni", in.tls ? "localhost" : ""}};
  return "vmess://" + Base64(body.dump());
}

}  // namespace korvane::testsupport
