/*
 * Answers two statistics paths over HTTP/1.1. An accept thread hands each connection to a thread
 * of its own, which reads one request head, checks the secret, and then either writes a single
 * reply or keeps streaming. The figures come from Totals and LastSecond, and the rate sampler is
 * started before the first connection is accepted.
 */
#include "devengine/clash_api.hpp"

#include <openssl/crypto.h>
#include <sys/socket.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "devengine/logger.hpp"
#include "devengine/net.hpp"
#include "devengine/stats.hpp"

namespace korvane::devengine {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Names match in any case and the first match wins. The value loses its surrounding blanks, and a
// missing header and an empty one both give "".
std::string headerValue(const std::string& headers, const std::string& name) {
  std::string want = lower(name) + ":";
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t e = headers.find("\r\n", pos);
    if (e == std::string::npos) e = headers.size();
    std::string line = headers.substr(pos, e - pos);
    pos = e + 2;
    if (lower(line.substr(0, want.size())) == want) {
      std::string v = line.substr(want.size());
      size_t b = v.find_first_not_of(" \t");
      size_t f = v.find_last_not_of(" \t");
      return b == std::string::npos ? "" : v.substr(b, f - b + 1);
    }
  }
  return "";
}

bool authorized(const std::string& secret, const std::string& headers) {
  if (secret.empty()) return true;
  std::string expect = "Bearer " + secret;
  std::string got = headerValue(headers, "Authorization");
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must be equal
  // first; its time doesn't depend on where the bytes differ.
  return got.size() == expect.size() && CRYPTO_memcmp(got.data(), expect.data(), got.size()) == 0;
}

void respond(SocketStream& c, const std::string& status, const std::string& body) {
  (void)c.Write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

void streamTraffic(SocketStream& c) {
  if (!c.Write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"))
    return;
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    TrafficTotals rate = LastSecond();
    nlohmann::ordered_json line{{"up", rate.up}, {"down", rate.down}};
    std::string body = line.dump() + "\n";
    char size[16];
    // The chunk size is in hexadecimal: {"up":0,"down":0} and its newline are 18 bytes, announced
    // as "12".
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    if (!c.Write(size + body + "\r\n")) return;
    // Counted from the last deadline, not from now, so the time spent writing doesn't add up to a
    // drift.
    next += std::chrono::seconds(1);
    std::this_thread::sleep_until(next);
  }
}

void serve(std::unique_ptr<SocketStream> c, const std::string& secret) {
  std::string head;
  char buf[2048];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > 65536) return;
    auto n = c->Read(buf, sizeof buf);
    if (!n || *n == 0) return;
    head.append(buf, *n);
  }
  std::string requestLine = head.substr(0, head.find("\r\n"));
  std::string headers = head.substr(requestLine.size() + 2);
  size_t sp1 = requestLine.find(' ');
  // When no space was found, sp1 + 1 wraps to 0 and this searches from the start; the check below
  // then refuses the line.
  size_t sp2 = requestLine.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return respond(*c, "400 Bad Request", "");
  std::string method = requestLine.substr(0, sp1);
  std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string path = target.substr(0, target.find('?'));

  // Checked before the path and the method, so a wrong secret gets 401 for unknown paths too.
  if (!authorized(secret, headers))
    return respond(*c, "401 Unauthorized", "{\"message\":\"Unauthorized\"}\n");
  if (path != "/traffic" && path != "/connections")
    return respond(*c, "404 Not Found", "404 page not found\n");
  if (method != "GET") return respond(*c, "405 Method Not Allowed", "");
  if (path == "/traffic") return streamTraffic(*c);
  TrafficTotals t = Totals();
  nlohmann::json body{{"connections", nlohmann::json::array()},
                      {"downloadTotal", t.down},
                      {"memory", 0},
                      {"uploadTotal", t.up}};
  respond(*c, "200 OK", body.dump() + "\n");
}

}  // namespace

base::Result<int> StartClashApi(const ClashApiOptions& o) {
  auto addr = SplitHostPort(o.external_controller);
  if (!addr) return base::Fail("start clash-server: " + addr.error().Message());
  auto fd = ListenTcp(addr->first, addr->second);
  if (!fd) return base::Fail("start clash-server: " + fd.error().Message());
  LogInfo("clash-api: restful api listening at " + JoinHostPort(addr->first, LocalPort(*fd)));
  StartRateSampler();
  int listener = *fd;
  std::string secret = o.secret;
  // The detached threads outlive this call, so they capture copies of the descriptor and the
  // secret, not references to the options.
  std::thread([listener, secret] {
    for (;;) {
      int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        // An interrupted call or a client that gave up while queued doesn't stop the loop; other
        // errors end the accept thread.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::thread([c, secret] { serve(std::make_unique<SocketStream>(c), secret); }).detach();
    }
  }).detach();
  return listener;
}

}  // namespace korvane::devengine
