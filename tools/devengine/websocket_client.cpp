// RFC 6455 client framing: binary frames out (masked), any data frame in.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "devengine/transport.hpp"

namespace korvane::devengine {
namespace {

std::string base64(const unsigned char* data, size_t len) {
  std::string out(4 * ((len + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(len));
  out.resize(static_cast<size_t>(n));
  return out;
}

class WebSocketStream : public Stream {
 public:
  WebSocketStream(StreamPtr inner, std::string leftover)
      : inner_(std::move(inner)), pending_(std::move(leftover)) {
    uint32_t seed;
    RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed);
    rng_.seed(seed);
  }

  base::Result<size_t> Read(void* buf, size_t len) override {
    while (remaining_ == 0) {
      auto more = nextDataFrame();
      if (!more) return base::Fail(more.error());
      if (!*more) return size_t{0};
    }
    size_t want = std::min<uint64_t>(len, remaining_);
    auto n = readInner(buf, want);
    if (!n) return n;
    if (*n == 0) return base::Fail("websocket: unexpected EOF");
    if (masked_) {
      auto* p = static_cast<unsigned char*>(buf);
      for (size_t i = 0; i < *n; ++i) p[i] ^= mask_[(maskPos_++) & 3];
    }
    remaining_ -= *n;
    return n;
  }

  base::Status Write(const void* buf, size_t len) override {
    auto* p = static_cast<const unsigned char*>(buf);
    while (len > 0) {
      size_t chunk = std::min<size_t>(len, 16384);
      auto ok = sendFrame(0x2, p, chunk);
      if (!ok) return ok;
      p += chunk;
      len -= chunk;
    }
    return {};
  }

  void CloseWrite() override {
    const unsigned char normal[2] = {0x03, 0xE8};
    (void)sendFrame(0x8, normal, 2);
  }

  void Close() override { inner_->Close(); }

 private:
  base::Result<size_t> readInner(void* buf, size_t len) {
    if (!pending_.empty()) {
      size_t n = std::min(len, pending_.size());
      std::memcpy(buf, pending_.data(), n);
      pending_.erase(0, n);
      return n;
    }
    return inner_->Read(buf, len);
  }

  base::Status readInnerFull(void* buf, size_t len) {
    auto* p = static_cast<char*>(buf);
    while (len > 0) {
      auto n = readInner(p, len);
      if (!n) return base::Fail(n.error());
      if (*n == 0) return base::Fail("websocket: unexpected EOF");
      p += *n;
      len -= *n;
    }
    return {};
  }

  // Reads frame headers until a data frame starts; false at a close frame or
  // at the end of the stream.
  base::Result<bool> nextDataFrame() {
    for (;;) {
      unsigned char h[2];
      auto first = readInner(h, 1);
      if (!first) return base::Fail(first.error());
      if (*first == 0) return false;
      if (auto ok = readInnerFull(h + 1, 1); !ok) return base::Fail(ok.error());
      int opcode = h[0] & 0x0F;
      masked_ = (h[1] & 0x80) != 0;
      uint64_t len = h[1] & 0x7F;
      if (len == 126) {
        unsigned char b[2];
        if (auto ok = readInnerFull(b, 2); !ok) return base::Fail(ok.error());
        len = (uint64_t{b[0]} << 8) | b[1];
      } else if (len == 127) {
        unsigned char b[8];
        if (auto ok = readInnerFull(b, 8); !ok) return base::Fail(ok.error());
        len = 0;
        for (unsigned char c : b) len = (len << 8) | c;
      }
      if (masked_) {
        if (auto ok = readInnerFull(mask_, 4); !ok) return base::Fail(ok.error());
        maskPos_ = 0;
      }
      if (opcode == 0x0 || opcode == 0x1 || opcode == 0x2) {
        remaining_ = len;
        if (len > 0) return true;
        continue;
      }
      if (len > 125) return base::Fail("websocket: control frame too long");
      unsigned char payload[125];
      if (auto ok = readInnerFull(payload, len); !ok) return base::Fail(ok.error());
      if (masked_) {
        for (size_t i = 0; i < len; ++i) payload[i] ^= mask_[i & 3];
      }
      if (opcode == 0x8) return false;
      if (opcode == 0x9) (void)sendFrame(0xA, payload, len);
    }
  }

  base::Status sendFrame(int opcode, const unsigned char* data, size_t len) {
    std::vector<unsigned char> frame;
    frame.reserve(len + 14);
    frame.push_back(static_cast<unsigned char>(0x80 | opcode));
    if (len < 126) {
      frame.push_back(static_cast<unsigned char>(0x80 | len));
    } else if (len <= 0xFFFF) {
      frame.push_back(0x80 | 126);
      frame.push_back(static_cast<unsigned char>(len >> 8));
      frame.push_back(static_cast<unsigned char>(len));
    } else {
      frame.push_back(0x80 | 127);
      for (int i = 7; i >= 0; --i) frame.push_back(static_cast<unsigned char>(uint64_t{len} >> (8 * i)));
    }
    std::lock_guard lock(writeMu_);
    uint32_t key = rng_();
    unsigned char mask[4];
    std::memcpy(mask, &key, 4);
    frame.insert(frame.end(), mask, mask + 4);
    size_t start = frame.size();
    frame.resize(start + len);
    for (size_t i = 0; i < len; ++i) frame[start + i] = data[i] ^ mask[i & 3];
    return inner_->Write(frame.data(), frame.size());
  }

  StreamPtr inner_;
  std::string pending_;  // bytes read past the handshake answer
  uint64_t remaining_ = 0;
  bool masked_ = false;
  unsigned char mask_[4] = {};
  size_t maskPos_ = 0;
  std::mutex writeMu_;
  std::mt19937 rng_;
};

}  // namespace

base::Result<StreamPtr> WebSocketClient(StreamPtr inner, const std::string& host, const std::string& path,
                                        const std::map<std::string, std::string>& headers) {
  unsigned char nonce[16];
  RAND_bytes(nonce, sizeof nonce);
  std::string key = base64(nonce, sizeof nonce);
  std::string hostHeader = host;
  if (auto it = headers.find("Host"); it != headers.end()) hostHeader = it->second;
  std::string req = "GET " + (path.empty() ? std::string("/") : path) + " HTTP/1.1\r\nHost: " + hostHeader +
                    "\r\nUser-Agent: Go-http-client/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                    "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                    key + "\r\n";
  for (const auto& [name, value] : headers) {
    if (name != "Host") req += name + ": " + value + "\r\n";
  }
  req += "\r\n";
  if (auto ok = inner->Write(req); !ok) return base::Fail(ok.error());

  std::string head;
  char buf[4096];
  size_t end;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > 65536) return base::Fail("websocket: handshake answer too long");
    auto n = inner->Read(buf, sizeof buf);
    if (!n) return base::Fail(n.error());
    if (*n == 0) return base::Fail("websocket: handshake: unexpected EOF");
    head.append(buf, *n);
  }
  std::string leftover = head.substr(end + 4);
  head.resize(end);
  std::string status = head.substr(0, head.find("\r\n"));
  if (status.find(" 101") == std::string::npos) return base::Fail("websocket: bad handshake: " + status);

  std::string expect = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(expect.data()), expect.size(), digest);
  std::string accept = base64(digest, sizeof digest);
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto at = lower.find("\r\nsec-websocket-accept:");
  if (at == std::string::npos) return base::Fail("websocket: bad handshake: no accept key");
  auto valueStart = head.find_first_not_of(' ', at + 23);
  auto valueEnd = head.find("\r\n", valueStart);
  std::string got =
      head.substr(valueStart, valueEnd == std::string::npos ? std::string::npos : valueEnd - valueStart);
  while (!got.empty() && (got.back() == ' ' || got.back() == '\t')) got.pop_back();
  if (got != accept) return base::Fail("websocket: bad handshake: wrong accept key");
  return StreamPtr(std::make_unique<WebSocketStream>(std::move(inner), std::move(leftover)));
}

}  // namespace korvane::devengine
