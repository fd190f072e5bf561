#include "devengine/inbound.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "devengine/logger.hpp"
#include "devengine/net.hpp"
#include "devengine/relay.hpp"

namespace korvane::devengine {
namespace {

struct Inbound {
  std::string name;  // "inbound/socks[socks-in]"
  std::string tag;
  const Router* router;
};

// Picks and dials the outbound for dest, logging as the real engine does.
base::Result<StreamPtr> open(const Inbound& in, const std::string& from, const Destination& dest) {
  std::string target = JoinHostPort(dest.host, dest.port);
  LogInfo(in.name + ": inbound connection from " + from);
  LogInfo(in.name + ": inbound connection to " + target);
  Outbound* out = in.router->Pick(in.tag, dest);
  if (!out) return base::Fail("rejected by rule");
  LogInfo(out->Name() + ": outbound connection to " + target);
  auto s = out->Dial(dest);
  if (!s) return base::Fail(out->Name() + ": " + s.error().Message());
  return s;
}

std::string processPrefix(const Inbound& in, const std::string& from) {
  return in.name + ": process connection from " + from + ": ";
}

// SOCKS5, CONNECT only, no authentication.
void serveSocks(const Inbound& in, std::unique_ptr<SocketStream> client) {
  std::string from = PeerAddress(client->Fd());
  uint8_t hello[2];
  if (!client->ReadFull(hello, 2) || hello[0] != 5) return;
  uint8_t methods[255];
  if (!client->ReadFull(methods, hello[1])) return;
  if (std::find(methods, methods + hello[1], 0) == methods + hello[1]) {
    (void)client->Write("\x05\xFF", 2);
    return;
  }
  if (!client->Write("\x05\x00", 2)) return;
  uint8_t req[4];
  if (!client->ReadFull(req, 4) || req[0] != 5) return;
  Destination dest;
  if (req[3] == 1 || req[3] == 4) {
    uint8_t ip[16];
    size_t len = req[3] == 1 ? 4 : 16;
    if (!client->ReadFull(ip, len)) return;
    char text[64];
    inet_ntop(req[3] == 1 ? AF_INET : AF_INET6, ip, text, sizeof text);
    dest.host = text;
  } else if (req[3] == 3) {
    uint8_t len;
    if (!client->ReadFull(&len, 1)) return;
    dest.host.resize(len);
    if (!client->ReadFull(dest.host.data(), len)) return;
  } else {
    (void)client->Write("\x05\x08\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    return;
  }
  uint8_t port[2];
  if (!client->ReadFull(port, 2)) return;
  dest.port = (port[0] << 8) | port[1];
  if (req[1] != 1) {
    (void)client->Write("\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    LogError(processPrefix(in, from) + "unsupported command " + std::to_string(req[1]));
    return;
  }
  auto remote = open(in, from, dest);
  if (!remote) {
    (void)client->Write("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    LogError(processPrefix(in, from) + remote.error().Message());
    return;
  }
  if (!client->Write("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10)) return;
  Relay(*client, **remote, "", processPrefix(in, from));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// host[:port] with a default port; brackets of an IPv6 literal removed.
Destination parseAuthority(const std::string& authority, int defaultPort) {
  Destination d;
  auto split = SplitHostPort(authority);
  if (split) {
    d.host = split->first;
    d.port = split->second;
  } else {
    d.host = authority;
    if (d.host.size() >= 2 && d.host.front() == '[' && d.host.back() == ']')
      d.host = d.host.substr(1, d.host.size() - 2);
    d.port = defaultPort;
  }
  return d;
}

// HTTP proxy: CONNECT tunnels and absolute-URI requests, one per connection.
void serveHttp(const Inbound& in, std::unique_ptr<SocketStream> client) {
  std::string from = PeerAddress(client->Fd());
  std::string head;
  char buf[4096];
  size_t end;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > 65536) return;
    auto n = client->Read(buf, sizeof buf);
    if (!n || *n == 0) return;
    head.append(buf, *n);
  }
  std::string rest = head.substr(end + 4);
  head.resize(end + 2);  // keep the last header line's CRLF
  size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  std::string headers = head.substr(lineEnd + 2);
  size_t sp1 = requestLine.find(' ');
  size_t sp2 = requestLine.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) {
    (void)client->Write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
    return;
  }
  std::string method = requestLine.substr(0, sp1);
  std::string uri = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string version = requestLine.substr(sp2 + 1);

  if (method == "CONNECT") {
    Destination dest = parseAuthority(uri, 443);
    auto remote = open(in, from, dest);
    if (!remote) {
      (void)client->Write("HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n");
      LogError(processPrefix(in, from) + remote.error().Message());
      return;
    }
    if (!client->Write("HTTP/1.1 200 Connection established\r\n\r\n")) return;
    Relay(*client, **remote, rest, processPrefix(in, from));
    return;
  }

  if (lower(uri.substr(0, 7)) != "http://") {
    (void)client->Write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
    return;
  }
  std::string afterScheme = uri.substr(7);
  size_t slash = afterScheme.find('/');
  std::string authority = afterScheme.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : afterScheme.substr(slash);
  Destination dest = parseAuthority(authority, 80);

  // Forward the request in origin form; hop-by-hop proxy headers stay here and
  // the connection carries this one request only.
  std::string forwarded = method + " " + path + " " + version + "\r\n";
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t e = headers.find("\r\n", pos);
    std::string line = headers.substr(pos, e - pos);
    pos = e + 2;
    std::string name = lower(line.substr(0, line.find(':')));
    if (name == "proxy-connection" || name == "proxy-authorization" || name == "connection" ||
        name == "keep-alive") {
      continue;
    }
    forwarded += line + "\r\n";
  }
  forwarded += "Connection: close\r\n\r\n";
  auto remote = open(in, from, dest);
  if (!remote) {
    (void)client->Write("HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n");
    LogError(processPrefix(in, from) + remote.error().Message());
    return;
  }
  Relay(*client, **remote, forwarded + rest, processPrefix(in, from));
}

}  // namespace

base::Result<int> StartInbound(const InboundOptions& o, const Router& router) {
  Inbound in{"inbound/" + o.type + "[" + o.tag + "]", o.tag, &router};
  std::string listen = o.listen.empty() ? "::" : o.listen;
  auto fd = ListenTcp(listen, o.listen_port);
  if (!fd) return base::Fail("start " + in.name + ": " + fd.error().Message());
  LogInfo(in.name + ": tcp server started at " + JoinHostPort(listen, LocalPort(*fd)));
  bool socks = o.type == "socks";
  int listener = *fd;
  std::thread([in, listener, socks] {
    for (;;) {
      int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE) continue;
        return;
      }
      std::thread([in, c, socks] {
        auto client = std::make_unique<SocketStream>(c);
        if (socks) {
          serveSocks(in, std::move(client));
        } else {
          serveHttp(in, std::move(client));
        }
      }).detach();
    }
  }).detach();
  return listener;
}

}  // namespace korvane::devengine
