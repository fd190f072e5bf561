// The primitives of the VMess AEAD header and body: the nested-HMAC key
// derivation, the authenticated id and AES-GCM.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::devengine {

using Bytes = std::vector<uint8_t>;

Bytes Sha256(const Bytes& data);
Bytes Md5(const Bytes& data);
// HMAC-SHA256 keyed by "VMess AEAD KDF", nested once more per path element.
Bytes VmessKdf(const Bytes& key, const std::vector<std::string>& path);
// The 16-byte encrypted auth id for cmdKey at unix time now.
Bytes VmessAuthId(const Bytes& cmdKey, int64_t now);
uint32_t Fnv1a32(const Bytes& data);

// AES-128-GCM (key 16 bytes, nonce 12). Open returns false on a bad tag.
Bytes AesGcmSeal(const Bytes& key, const Bytes& nonce, const Bytes& plain, const Bytes& aad);
bool AesGcmOpen(const Bytes& key, const Bytes& nonce, const uint8_t* sealed, size_t len, const Bytes& aad,
                Bytes& plain);

// One direction of a body stream: the key set once, a nonce per chunk. Seal
// writes len + 16 bytes to out; Open writes len - 16.
class AesGcm {
 public:
  AesGcm(const Bytes& key, bool encrypt);
  ~AesGcm();
  AesGcm(const AesGcm&) = delete;
  AesGcm& operator=(const AesGcm&) = delete;
  void Seal(const uint8_t* nonce, const uint8_t* plain, size_t len, uint8_t* out);
  bool Open(const uint8_t* nonce, const uint8_t* sealed, size_t len, uint8_t* out);

 private:
  bool encrypt_;
  void* ctx_;
};

Bytes RandomBytes(size_t n);

}  // namespace korvane::devengine
