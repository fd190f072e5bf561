#include <arpa/inet.h>

#include <atomic>
#include <mutex>

#include "devengine/proxy_protocols.hpp"

namespace korvane::devengine {

Bytes EncodeAddressPort(const Destination& dest) {
  Bytes out{static_cast<uint8_t>(dest.port >> 8), static_cast<uint8_t>(dest.port)};
  unsigned char ip[16];
  if (inet_pton(AF_INET, dest.host.c_str(), ip) == 1) {
    out.push_back(1);
    out.insert(out.end(), ip, ip + 4);
  } else if (inet_pton(AF_INET6, dest.host.c_str(), ip) == 1) {
    out.push_back(3);
    out.insert(out.end(), ip, ip + 16);
  } else {
    out.push_back(2);
    out.push_back(static_cast<uint8_t>(std::min<size_t>(dest.host.size(), 255)));
    out.insert(out.end(), dest.host.begin(), dest.host.begin() + std::min<size_t>(dest.host.size(), 255));
  }
  return out;
}

namespace {

class VlessStream : public Stream {
 public:
  explicit VlessStream(StreamPtr inner) : inner_(std::move(inner)) {}

  base::Result<size_t> Read(void* buf, size_t len) override {
    if (!answered_) {
      uint8_t head[2];
      if (auto ok = inner_->ReadFull(head, 2); !ok) {
        return base::Fail("vless: read response: " + ok.error().Message() +
                          " (the server refused the request)");
      }
      if (head[0] != 0) return base::Fail("vless: unexpected response version " + std::to_string(head[0]));
      Bytes addons(head[1]);
      if (head[1] > 0) {
        if (auto ok = inner_->ReadFull(addons.data(), addons.size()); !ok) {
          return base::Fail("vless: read response addons: " + ok.error().Message());
        }
      }
      answered_ = true;
    }
    return inner_->Read(buf, len);
  }
  base::Status Write(const void* buf, size_t len) override { return inner_->Write(buf, len); }
  void CloseWrite() override { inner_->CloseWrite(); }
  void Close() override { inner_->Close(); }

 private:
  StreamPtr inner_;
  bool answered_ = false;  // only the reading thread touches it
};

}  // namespace

base::Result<StreamPtr> VlessClient(StreamPtr inner, const Bytes& uuid, const Destination& dest) {
  Bytes header{0};
  header.insert(header.end(), uuid.begin(), uuid.end());
  header.push_back(0);  // no addons
  header.push_back(1);  // TCP
  Bytes addr = EncodeAddressPort(dest);
  header.insert(header.end(), addr.begin(), addr.end());
  if (auto ok = inner->Write(header.data(), header.size()); !ok) return base::Fail(ok.error());
  return StreamPtr(std::make_unique<VlessStream>(std::move(inner)));
}

}  // namespace korvane::devengine
