#include <ctime>

#include "devengine/proxy_protocols.hpp"

namespace korvane::devengine {
namespace {

constexpr uint8_t kOptionChunkStream = 0x01;
constexpr uint8_t kSecurityAes128Gcm = 3;
// The server's reader takes chunks of up to 2048 bytes with their length
// prefix and tag; stay within that.
constexpr size_t kMaxChunkPlain = 2048 - 2 - 16;

Bytes kdf16(const Bytes& key, const std::vector<std::string>& path) {
  Bytes k = VmessKdf(key, path);
  k.resize(16);
  return k;
}
Bytes kdf12(const Bytes& key, const std::vector<std::string>& path) {
  Bytes k = VmessKdf(key, path);
  k.resize(12);
  return k;
}
Bytes firstBytes(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// Nonces of one body direction: a 16-bit counter over the first two bytes of
// the direction's IV.
class ChunkNonce {
 public:
  explicit ChunkNonce(const Bytes& iv) : nonce_(iv.begin(), iv.begin() + 12) {}
  const uint8_t* Next() {
    nonce_[0] = static_cast<uint8_t>(count_ >> 8);
    nonce_[1] = static_cast<uint8_t>(count_);
    ++count_;
    return nonce_.data();
  }

 private:
  Bytes nonce_;
  uint16_t count_ = 0;
};

class VmessStream : public Stream {
 public:
  VmessStream(StreamPtr inner, const Bytes& reqKey, const Bytes& reqIv, uint8_t respV)
      : inner_(std::move(inner)),
        respKey_(firstBytes(Sha256(reqKey), 16)),
        respIv_(firstBytes(Sha256(reqIv), 16)),
        respV_(respV),
        sealer_(reqKey, true),
        sealNonce_(reqIv),
        opener_(respKey_, false),
        openNonce_(respIv_) {}

  base::Result<size_t> Read(void* buf, size_t len) override {
    if (!answered_) {
      if (auto ok = readResponseHeader(); !ok) return base::Fail(ok.error());
      answered_ = true;
    }
    while (plainPos_ == plain_.size()) {
      if (ended_) return size_t{0};
      uint8_t sizeBytes[2];
      auto first = inner_->Read(sizeBytes, 1);
      if (!first) return first;
      if (*first == 0) return size_t{0};
      if (auto ok = inner_->ReadFull(sizeBytes + 1, 1); !ok) return base::Fail(ok.error());
      size_t size = (size_t{sizeBytes[0]} << 8) | sizeBytes[1];
      if (size < 16) return base::Fail("vmess: invalid chunk size");
      sealed_.resize(size);
      if (auto ok = inner_->ReadFull(sealed_.data(), size); !ok) return base::Fail(ok.error());
      plain_.resize(size - 16);
      plainPos_ = 0;
      if (!opener_.Open(openNonce_.Next(), sealed_.data(), size, plain_.data())) {
        return base::Fail("vmess: chunk authentication failed");
      }
      if (plain_.empty()) ended_ = true;
    }
    size_t n = std::min(len, plain_.size() - plainPos_);
    std::copy(plain_.begin() + plainPos_, plain_.begin() + plainPos_ + n, static_cast<uint8_t*>(buf));
    plainPos_ += n;
    return n;
  }

  base::Status Write(const void* buf, size_t len) override {
    static const uint8_t kNothing = 0;
    auto* p = buf ? static_cast<const uint8_t*>(buf) : &kNothing;
    out_.clear();
    do {
      size_t chunk = std::min(len, kMaxChunkPlain);
      size_t at = out_.size();
      out_.resize(at + 2 + chunk + 16);
      out_[at] = static_cast<uint8_t>((chunk + 16) >> 8);
      out_[at + 1] = static_cast<uint8_t>(chunk + 16);
      sealer_.Seal(sealNonce_.Next(), p, chunk, out_.data() + at + 2);
      p += chunk;
      len -= chunk;
    } while (len > 0);
    return inner_->Write(out_.data(), out_.size());
  }

  // An empty chunk tells the server that the upload is over.
  void CloseWrite() override {
    if (writeClosed_) return;
    writeClosed_ = true;
    (void)Write(nullptr, 0);
  }

  void Close() override { inner_->Close(); }

 private:
  base::Status readResponseHeader() {
    uint8_t lenSealed[18];
    if (auto ok = inner_->ReadFull(lenSealed, sizeof lenSealed); !ok) {
      return base::Fail("vmess: read response header: " + ok.error().Message() +
                        " (the server refused the request)");
    }
    Bytes lenPlain;
    if (!AesGcmOpen(kdf16(respKey_, {"AEAD Resp Header Len Key"}),
                    kdf12(respIv_, {"AEAD Resp Header Len IV"}), lenSealed, sizeof lenSealed, {}, lenPlain) ||
        lenPlain.size() != 2) {
      return base::Fail("vmess: failed to decrypt response header length");
    }
    size_t size = (size_t{lenPlain[0]} << 8) | lenPlain[1];
    Bytes sealed(size + 16);
    if (auto ok = inner_->ReadFull(sealed.data(), sealed.size()); !ok) {
      return base::Fail("vmess: read response header: " + ok.error().Message());
    }
    Bytes header;
    if (!AesGcmOpen(kdf16(respKey_, {"AEAD Resp Header Key"}), kdf12(respIv_, {"AEAD Resp Header IV"}),
                    sealed.data(), sealed.size(), {}, header) ||
        header.size() < 4) {
      return base::Fail("vmess: failed to decrypt response header");
    }
    if (header[0] != respV_) return base::Fail("vmess: unexpected response header");
    return {};
  }

  StreamPtr inner_;
  Bytes respKey_, respIv_;
  uint8_t respV_;
  // writing side
  AesGcm sealer_;
  ChunkNonce sealNonce_;
  Bytes out_;
  bool writeClosed_ = false;
  // reading side
  AesGcm opener_;
  ChunkNonce openNonce_;
  bool answered_ = false;
  bool ended_ = false;
  Bytes sealed_, plain_;
  size_t plainPos_ = 0;
};

Bytes sealHeader(const Bytes& cmdKey, const Bytes& data) {
  Bytes authId = VmessAuthId(cmdKey, static_cast<int64_t>(std::time(nullptr)));
  Bytes nonce = RandomBytes(8);
  std::string a(authId.begin(), authId.end());
  std::string n(nonce.begin(), nonce.end());
  Bytes lenPlain{static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
  Bytes lenSealed = AesGcmSeal(kdf16(cmdKey, {"VMess Header AEAD Key_Length", a, n}),
                               kdf12(cmdKey, {"VMess Header AEAD Nonce_Length", a, n}), lenPlain, authId);
  Bytes payload = AesGcmSeal(kdf16(cmdKey, {"VMess Header AEAD Key", a, n}),
                             kdf12(cmdKey, {"VMess Header AEAD Nonce", a, n}), data, authId);
  Bytes out = authId;
  out.insert(out.end(), lenSealed.begin(), lenSealed.end());
  out.insert(out.end(), nonce.begin(), nonce.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace

base::Result<StreamPtr> VmessClient(StreamPtr inner, const Bytes& uuid, const Destination& dest) {
  static const std::string kCmdKeySalt = "c48619fe-8f02-49e0-b9e9-edf763e17e21";
  Bytes keyMaterial = uuid;
  keyMaterial.insert(keyMaterial.end(), kCmdKeySalt.begin(), kCmdKeySalt.end());
  Bytes cmdKey = Md5(keyMaterial);

  Bytes reqIv = RandomBytes(16);
  Bytes reqKey = RandomBytes(16);
  uint8_t respV = RandomBytes(1)[0];
  Bytes header{1};
  header.insert(header.end(), reqIv.begin(), reqIv.end());
  header.insert(header.end(), reqKey.begin(), reqKey.end());
  header.push_back(respV);
  header.push_back(kOptionChunkStream);
  header.push_back(kSecurityAes128Gcm);  // no padding
  header.push_back(0);
  header.push_back(1);  // TCP
  Bytes addr = EncodeAddressPort(dest);
  header.insert(header.end(), addr.begin(), addr.end());
  uint32_t check = Fnv1a32(header);
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<uint8_t>(check >> (24 - 8 * i)));

  Bytes sealed = sealHeader(cmdKey, header);
  if (auto ok = inner->Write(sealed.data(), sealed.size()); !ok) return base::Fail(ok.error());
  return StreamPtr(std::make_unique<VmessStream>(std::move(inner), reqKey, reqIv, respV));
}

}  // namespace korvane::devengine
