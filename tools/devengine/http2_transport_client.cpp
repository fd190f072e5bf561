// The "http" transport over TLS: one HTTP/2 stream (PUT path) whose request
// body carries the upload and whose response body carries the download, with
// just enough of HTTP/2 for that: settings, flow control, pings, and an HPACK
// encoder that writes literals only.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "devengine/transport.hpp"

namespace korvane::devengine {
namespace {

enum FrameType : uint8_t {
  kData = 0x0,
  kHeaders = 0x1,
  kRstStream = 0x3,
  kSettings = 0x4,
  kPing = 0x6,
  kGoAway = 0x7,
  kWindowUpdate = 0x8,
  kContinuation = 0x9,
};
constexpr uint8_t kEndStream = 0x1;
constexpr uint8_t kAck = 0x1;
constexpr uint8_t kEndHeaders = 0x4;
constexpr uint8_t kPadded = 0x8;
constexpr uint8_t kPriority = 0x20;
constexpr uint32_t kStream = 1;
constexpr int64_t kOurWindow = 16 * 1024 * 1024;
constexpr size_t kMaxFrame = 16384;

void putInt(std::string& out, uint8_t firstByteFlags, int prefixBits, size_t value) {
  size_t max = (size_t{1} << prefixBits) - 1;
  if (value < max) {
    out.push_back(static_cast<char>(firstByteFlags | value));
    return;
  }
  out.push_back(static_cast<char>(firstByteFlags | max));
  value -= max;
  while (value >= 128) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// "Literal header field without indexing, new name", no Huffman coding.
void putHeader(std::string& block, const std::string& name, const std::string& value) {
  block.push_back(0);
  putInt(block, 0, 7, name.size());
  block += name;
  putInt(block, 0, 7, value.size());
  block += value;
}

std::string frame(uint8_t type, uint8_t flags, uint32_t stream, const void* payload, size_t len) {
  std::string f(9, '\0');
  f[0] = static_cast<char>(len >> 16);
  f[1] = static_cast<char>(len >> 8);
  f[2] = static_cast<char>(len);
  f[3] = static_cast<char>(type);
  f[4] = static_cast<char>(flags);
  for (int i = 0; i < 4; ++i) f[5 + i] = static_cast<char>(stream >> (24 - 8 * i));
  f.append(static_cast<const char*>(payload), len);
  return f;
}

std::string windowUpdate(uint32_t stream, uint32_t increment) {
  uint8_t p[4] = {static_cast<uint8_t>(increment >> 24), static_cast<uint8_t>(increment >> 16),
                  static_cast<uint8_t>(increment >> 8), static_cast<uint8_t>(increment)};
  return frame(kWindowUpdate, 0, stream, p, 4);
}

// The response's :status from the first field of its header block. Servers
// send it first, and as an indexed field when it is in the static table.
const char* kStaticStatus[] = {"200", "204", "206", "304", "400", "404", "500"};

std::string statusText(const uint8_t* block, size_t len) {
  if (len == 0) return "no status";
  uint8_t b = block[0];
  if (b >= 0x88 && b <= 0x8e) return std::string("status ") + kStaticStatus[b - 0x88];
  // literal with the indexed name :status (index 8..14), value not Huffman-coded
  if ((b & 0xF0) == 0x00 || (b & 0xF0) == 0x10 || (b & 0xC0) == 0x40) {
    if (len >= 3 && !(block[1] & 0x80)) {
      size_t n = block[1] & 0x7F;
      if (len >= 2 + n) return "status " + std::string(reinterpret_cast<const char*>(block + 2), n);
    }
  }
  return "a status this engine cannot read";
}

// A status that cannot be read here is given the benefit of the doubt.
bool statusOk(const uint8_t* block, size_t len) {
  std::string text = statusText(block, len);
  return text == "status 200" || text == "a status this engine cannot read";
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

class Http2Stream : public Stream {
 public:
  explicit Http2Stream(StreamPtr inner) : inner_(std::move(inner)) {}

  base::Result<size_t> Read(void* buf, size_t len) override {
    while (pending_.empty()) {
      if (ended_) return size_t{0};
      auto ok = readFrame();
      if (!ok) return base::Fail(ok.error());
    }
    size_t n = std::min(len, pending_.size());
    std::memcpy(buf, pending_.data(), n);
    pending_.erase(0, n);
    // Hand the window back as the bytes are taken.
    unacked_ += n;
    if (unacked_ >= 1 << 20) {
      auto ok = send(windowUpdate(0, static_cast<uint32_t>(unacked_)) +
                     windowUpdate(kStream, static_cast<uint32_t>(unacked_)));
      unacked_ = 0;
      if (!ok) return base::Fail(ok.error());
    }
    return n;
  }

  base::Status Write(const void* buf, size_t len) override {
    auto* p = static_cast<const uint8_t*>(buf);
    while (len > 0) {
      size_t chunk;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return broken_ || (connWindow_ > 0 && streamWindow_ > 0); });
        if (broken_) return base::Fail("http2: connection closed");
        chunk = std::min<int64_t>(
            {static_cast<int64_t>(len), connWindow_, streamWindow_, static_cast<int64_t>(maxFrame_)});
        connWindow_ -= static_cast<int64_t>(chunk);
        streamWindow_ -= static_cast<int64_t>(chunk);
      }
      if (auto ok = send(frame(kData, 0, kStream, p, chunk)); !ok) return ok;
      p += chunk;
      len -= chunk;
    }
    return {};
  }

  void CloseWrite() override { (void)send(frame(kData, kEndStream, kStream, nullptr, 0)); }

  void Close() override {
    {
      std::lock_guard lock(mu_);
      broken_ = true;
    }
    cv_.notify_all();
    inner_->Close();
  }

  base::Status send(const std::string& bytes) {
    std::lock_guard lock(writeMu_);
    return inner_->Write(bytes);
  }

 private:
  // Reads one frame and acts on it; DATA lands in pending_.
  base::Status readFrame() {
    uint8_t h[9];
    if (auto ok = inner_->ReadFull(h, 9); !ok) return fail("http2: read frame: " + ok.error().Message());
    size_t len = (size_t{h[0]} << 16) | (size_t{h[1]} << 8) | h[2];
    uint8_t type = h[3], flags = h[4];
    uint32_t stream = be32(h + 5) & 0x7FFFFFFF;
    std::vector<uint8_t> payload(len);
    if (len > 0) {
      if (auto ok = inner_->ReadFull(payload.data(), len); !ok)
        return fail("http2: read frame: " + ok.error().Message());
    }
    size_t start = 0, end = len;
    if ((type == kData || type == kHeaders) && (flags & kPadded) && len > 0) {
      start = 1;
      end = len >= size_t{payload[0]} + 1 ? len - payload[0] : 1;
    }
    switch (type) {
      case kData:
        if (stream == kStream) {
          pending_.append(reinterpret_cast<const char*>(payload.data()) + start, end - start);
          if (flags & kEndStream) ended_ = true;
        }
        // Padding counts against the window but is never read.
        unacked_ += len - (end - start);
        break;
      case kHeaders:
        if (stream == kStream) {
          if (!answered_ && !statusOk(payload.data() + start, end - start)) {
            return fail("http2: the server answered " + statusText(payload.data() + start, end - start) +
                        " (the server refused the request)");
          }
          answered_ = true;
          if (flags & kEndStream) ended_ = true;
        }
        break;
      case kSettings:
        if (!(flags & kAck)) {
          std::lock_guard lock(mu_);
          for (size_t i = 0; i + 6 <= len; i += 6) {
            uint16_t id = static_cast<uint16_t>((payload[i] << 8) | payload[i + 1]);
            uint32_t value = be32(payload.data() + i + 2);
            if (id == 0x4) {  // INITIAL_WINDOW_SIZE
              streamWindow_ += static_cast<int64_t>(value) - initialWindow_;
              initialWindow_ = value;
            } else if (id == 0x5) {  // MAX_FRAME_SIZE
              maxFrame_ = std::min<size_t>(value, kMaxFrame);
            }
          }
          cv_.notify_all();
          if (auto ok = send(frame(kSettings, kAck, 0, nullptr, 0)); !ok) return ok;
        }
        break;
      case kPing:
        if (!(flags & kAck)) {
          if (auto ok = send(frame(kPing, kAck, 0, payload.data(), len)); !ok) return ok;
        }
        break;
      case kWindowUpdate:
        if (len == 4) {
          std::lock_guard lock(mu_);
          int64_t inc = be32(payload.data()) & 0x7FFFFFFF;
          (stream == 0 ? connWindow_ : streamWindow_) += inc;
          cv_.notify_all();
        }
        break;
      case kRstStream:
        if (stream == kStream)
          return fail("http2: stream reset by the server (the server refused the request)");
        break;
      case kGoAway:
        ended_ = true;
        break;
      default:  // PRIORITY, PUSH_PROMISE (never enabled), CONTINUATION of a response head
        (void)kPriority;
        (void)kContinuation;
        break;
    }
    return {};
  }

  base::Status fail(const std::string& why) {
    {
      std::lock_guard lock(mu_);
      broken_ = true;
    }
    cv_.notify_all();
    return base::Fail(why);
  }

  StreamPtr inner_;
  std::mutex writeMu_;
  // flow control of what we send, guarded by mu_
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t connWindow_ = 65535;
  int64_t streamWindow_ = 65535;
  int64_t initialWindow_ = 65535;
  size_t maxFrame_ = kMaxFrame;
  bool broken_ = false;
  // reading thread only
  std::string pending_;
  size_t unacked_ = 0;
  bool answered_ = false;
  bool ended_ = false;
};

}  // namespace

base::Result<StreamPtr> Http2TransportClient(StreamPtr inner, const std::string& host,
                                             const std::string& path,
                                             const std::map<std::string, std::string>& headers) {
  auto s = std::make_unique<Http2Stream>(std::move(inner));
  // Our receive windows are widened at once so a download is not held to
  // 64 KiB per round trip.
  uint8_t settings[6] = {0x00,
                         0x04,
                         static_cast<uint8_t>(kOurWindow >> 24),
                         static_cast<uint8_t>(kOurWindow >> 16),
                         static_cast<uint8_t>(kOurWindow >> 8),
                         static_cast<uint8_t>(kOurWindow)};
  std::string block;
  putHeader(block, ":method", "PUT");
  putHeader(block, ":scheme", "https");
  putHeader(block, ":authority", host);
  putHeader(block, ":path", path.empty() ? "/" : path);
  for (const auto& [name, value] : headers) {
    if (name == "Host") continue;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    putHeader(block, lower, value);
  }
  std::string opening = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" +
                        frame(kSettings, 0, 0, settings, sizeof settings) +
                        windowUpdate(0, static_cast<uint32_t>(kOurWindow - 65535)) +
                        frame(kHeaders, kEndHeaders, kStream, block.data(), block.size());
  if (auto ok = s->send(opening); !ok) return base::Fail(ok.error());
  return StreamPtr(std::move(s));
}

}  // namespace korvane::devengine
