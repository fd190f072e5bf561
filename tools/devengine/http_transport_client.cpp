// The "http" transport without TLS: plain HTTP/1.1 framing around the stream
// (the form v2ray's TCP transport with an "http" header speaks). One request
// head goes out before the first byte; one response head comes back before
// the first byte in.
#include <cstring>

#include "devengine/transport.hpp"

namespace korvane::devengine {
namespace {

class HttpHeadStream : public Stream {
 public:
  explicit HttpHeadStream(StreamPtr inner) : inner_(std::move(inner)) {}

  base::Result<size_t> Read(void* buf, size_t len) override {
    if (!answered_) {
      std::string head;
      char c[4096];
      size_t end;
      while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        if (head.size() > 65536) return base::Fail("http transport: response head too long");
        auto n = inner_->Read(c, sizeof c);
        if (!n) return n;
        if (*n == 0) return base::Fail("http transport: read response: EOF (the server refused the request)");
        head.append(c, *n);
      }
      std::string status = head.substr(0, head.find("\r\n"));
      if (status.rfind("HTTP/1.", 0) != 0 || status.find(" 200") == std::string::npos) {
        return base::Fail("http transport: unexpected response: " + status);
      }
      pending_ = head.substr(end + 4);
      answered_ = true;
    }
    if (!pending_.empty()) {
      size_t n = std::min(len, pending_.size());
      std::memcpy(buf, pending_.data(), n);
      pending_.erase(0, n);
      return n;
    }
    return inner_->Read(buf, len);
  }
  base::Status Write(const void* buf, size_t len) override { return inner_->Write(buf, len); }
  void CloseWrite() override { inner_->CloseWrite(); }
  void Close() override { inner_->Close(); }

 private:
  StreamPtr inner_;
  bool answered_ = false;  // reading thread only
  std::string pending_;
};

}  // namespace

base::Result<StreamPtr> HttpTransportClient(StreamPtr inner, const std::string& host, const std::string& path,
                                            const std::map<std::string, std::string>& headers) {
  std::string head =
      "GET " + (path.empty() ? std::string("/") : path) + " HTTP/1.1\r\nHost: " + host + "\r\n";
  for (const auto& [name, value] : headers) {
    if (name != "Host") head += name + ": " + value + "\r\n";
  }
  head += "\r\n";
  if (auto ok = inner->Write(head); !ok) return base::Fail(ok.error());
  return StreamPtr(std::make_unique<HttpHeadStream>(std::move(inner)));
}

}  // namespace korvane::devengine
