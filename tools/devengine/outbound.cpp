#include "devengine/outbound.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "devengine/net.hpp"
#include "devengine/proxy_protocols.hpp"
#include "devengine/transport.hpp"

namespace korvane::devengine {
namespace {

const char* kUnsupported = "not supported by the development engine";

class DirectOutbound : public Outbound {
 public:
  explicit DirectOutbound(std::string tag) : tag_(std::move(tag)) {}
  base::Result<StreamPtr> Dial(const Destination& dest) override {
    auto s = DialTcp(dest.host, dest.port);
    if (!s) return base::Fail(s.error());
    return StreamPtr(std::move(*s));
  }
  std::string Name() const override { return "outbound/direct[" + tag_ + "]"; }

 private:
  std::string tag_;
};

class BlockOutbound : public Outbound {
 public:
  explicit BlockOutbound(std::string tag) : tag_(std::move(tag)) {}
  base::Result<StreamPtr> Dial(const Destination&) override { return base::Fail("blocked"); }
  std::string Name() const override { return "outbound/block[" + tag_ + "]"; }

 private:
  std::string tag_;
};

// vless and vmess: a TCP connection to the server, optionally TLS, optionally
// WebSocket, then the protocol's own header.
class ProxyOutbound : public Outbound {
 public:
  ProxyOutbound(OutboundOptions o, Bytes uuid) : o_(std::move(o)), uuid_(std::move(uuid)) {}

  base::Result<StreamPtr> Dial(const Destination& dest) override {
    auto tcp = DialTcp(o_.server, o_.server_port);
    if (!tcp) return base::Fail(tcp.error());
    int fd = (*tcp)->Fd();
    StreamPtr s = std::move(*tcp);
    if (o_.tls && o_.tls->enabled) {
      std::string name = o_.tls->server_name.empty() ? o_.server : o_.tls->server_name;
      bool h2 = o_.transport && o_.transport->type == "http";
      auto t = TlsClient(std::move(s), fd, name, o_.tls->insecure, h2 ? "h2" : "");
      if (!t) return base::Fail(t.error());
      s = std::move(*t);
    }
    if (o_.transport && o_.transport->type == "ws") {
      auto w = WebSocketClient(std::move(s), o_.server, o_.transport->path, o_.transport->headers);
      if (!w) return base::Fail(w.error());
      s = std::move(*w);
    } else if (o_.transport && o_.transport->type == "http") {
      bool h2 = o_.tls && o_.tls->enabled;
      auto h = h2 ? Http2TransportClient(std::move(s), httpHost(), o_.transport->path, o_.transport->headers)
                  : HttpTransportClient(std::move(s), httpHost(), o_.transport->path, o_.transport->headers);
      if (!h) return base::Fail(h.error());
      s = std::move(*h);
    }
    if (o_.type == "vless") return VlessClient(std::move(s), uuid_, dest);
    return VmessClient(std::move(s), uuid_, dest);
  }

  std::string Name() const override { return "outbound/" + o_.type + "[" + o_.tag + "]"; }

 private:
  // The transport's host list wins, then a Host header, then the server.
  std::string httpHost() const {
    if (!o_.transport->host.empty()) return o_.transport->host.front();
    if (auto it = o_.transport->headers.find("Host"); it != o_.transport->headers.end()) return it->second;
    return o_.server;
  }

  OutboundOptions o_;
  Bytes uuid_;
};

base::Result<Bytes> parseUuid(const std::string& text) {
  std::string hex;
  for (char c : text) {
    if (c != '-') hex.push_back(c);
  }
  if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return base::Fail("invalid uuid: " + text);
  }
  Bytes out(16);
  for (size_t i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return out;
}

}  // namespace

base::Result<std::unique_ptr<Outbound>> NewOutbound(const OutboundOptions& o) {
  std::string name = "outbound/" + o.type + "[" + o.tag + "]: ";
  if (o.type == "direct") return std::unique_ptr<Outbound>(std::make_unique<DirectOutbound>(o.tag));
  if (o.type == "block") return std::unique_ptr<Outbound>(std::make_unique<BlockOutbound>(o.tag));
  if (o.tls && o.tls->reality) return base::Fail(name + "reality is " + kUnsupported);
  if (o.tls && o.tls->utls) return base::Fail(name + "utls is " + kUnsupported);
  if (o.type == "vless" && !o.flow.empty())
    return base::Fail(name + "flow " + o.flow + " is " + kUnsupported);
  if (o.type == "vmess" && !o.security.empty() && o.security != "auto" && o.security != "aes-128-gcm") {
    return base::Fail(name + "security " + o.security + " is " + kUnsupported);
  }
  if (o.server.empty() || o.server_port == 0) return base::Fail(name + "missing server address");
  auto uuid = parseUuid(o.uuid);
  if (!uuid) return base::Fail(name + uuid.error().Message());
  return std::unique_ptr<Outbound>(std::make_unique<ProxyOutbound>(o, std::move(*uuid)));
}

}  // namespace korvane::devengine
