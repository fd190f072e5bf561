#include "devengine/vmess_crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace korvane::devengine {
namespace {

Bytes digest(const EVP_MD* md, const Bytes& data) {
  Bytes out(EVP_MD_get_size(md));
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr);
  out.resize(len);
  return out;
}

// HMAC whose hash is itself the HMAC of the level below; level 0 is SHA-256.
// Every level has SHA-256's 64-byte block and 32-byte output.
Bytes nestedHash(const std::vector<std::string>& keys, size_t level, const Bytes& msg) {
  if (level == 0) return Sha256(msg);
  const std::string& k = keys[level - 1];
  Bytes key(k.begin(), k.end());
  if (key.size() > 64) key = nestedHash(keys, level - 1, key);
  key.resize(64, 0);
  Bytes inner(64 + msg.size());
  for (size_t i = 0; i < 64; ++i) inner[i] = key[i] ^ 0x36;
  std::copy(msg.begin(), msg.end(), inner.begin() + 64);
  Bytes innerSum = nestedHash(keys, level - 1, inner);
  Bytes outer(64 + innerSum.size());
  for (size_t i = 0; i < 64; ++i) outer[i] = key[i] ^ 0x5c;
  std::copy(innerSum.begin(), innerSum.end(), outer.begin() + 64);
  return nestedHash(keys, level - 1, outer);
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

uint32_t crc32Ieee(const uint8_t* data, size_t len) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

Bytes Sha256(const Bytes& data) { return digest(EVP_sha256(), data); }
Bytes Md5(const Bytes& data) { return digest(EVP_md5(), data); }

Bytes VmessKdf(const Bytes& key, const std::vector<std::string>& path) {
  std::vector<std::string> keys{"VMess AEAD KDF"};
  keys.insert(keys.end(), path.begin(), path.end());
  return nestedHash(keys, keys.size(), key);
}

Bytes VmessAuthId(const Bytes& cmdKey, int64_t now) {
  Bytes plain(16);
  for (int i = 0; i < 8; ++i) plain[i] = static_cast<uint8_t>(static_cast<uint64_t>(now) >> (56 - 8 * i));
  RAND_bytes(plain.data() + 8, 4);
  uint32_t crc = crc32Ieee(plain.data(), 12);
  for (int i = 0; i < 4; ++i) plain[12 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  Bytes key = VmessKdf(cmdKey, {"AES Auth ID Encryption"});
  key.resize(16);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  Bytes out(32);
  int len = 0;
  EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain.data(), 16);
  out.resize(16);
  return out;
}

uint32_t Fnv1a32(const Bytes& data) {
  uint32_t h = 2166136261u;
  for (uint8_t b : data) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

Bytes AesGcmSeal(const Bytes& key, const Bytes& nonce, const Bytes& plain, const Bytes& aad) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
  EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data());
  int len = 0;
  if (!aad.empty()) EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size()));
  Bytes out(plain.size() + 16);
  EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain.data(), static_cast<int>(plain.size()));
  int fin = 0;
  EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &fin);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
  return out;
}

bool AesGcmOpen(const Bytes& key, const Bytes& nonce, const uint8_t* sealed, size_t len, const Bytes& aad,
                Bytes& plain) {
  if (len < 16) return false;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data());
  int outLen = 0;
  if (!aad.empty()) EVP_DecryptUpdate(ctx.get(), nullptr, &outLen, aad.data(), static_cast<int>(aad.size()));
  plain.resize(len - 16);
  EVP_DecryptUpdate(ctx.get(), plain.data(), &outLen, sealed, static_cast<int>(len - 16));
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<uint8_t*>(sealed + len - 16));
  int fin = 0;
  return EVP_DecryptFinal_ex(ctx.get(), plain.data() + outLen, &fin) == 1;
}

AesGcm::AesGcm(const Bytes& key, bool encrypt) : encrypt_(encrypt), ctx_(EVP_CIPHER_CTX_new()) {
  auto* c = static_cast<EVP_CIPHER_CTX*>(ctx_);
  if (encrypt_) {
    EVP_EncryptInit_ex(c, EVP_aes_128_gcm(), nullptr, key.data(), nullptr);
  } else {
    EVP_DecryptInit_ex(c, EVP_aes_128_gcm(), nullptr, key.data(), nullptr);
  }
}

AesGcm::~AesGcm() { EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_)); }

void AesGcm::Seal(const uint8_t* nonce, const uint8_t* plain, size_t len, uint8_t* out) {
  auto* c = static_cast<EVP_CIPHER_CTX*>(ctx_);
  EVP_EncryptInit_ex(c, nullptr, nullptr, nullptr, nonce);
  int n = 0;
  EVP_EncryptUpdate(c, out, &n, plain, static_cast<int>(len));
  int fin = 0;
  EVP_EncryptFinal_ex(c, out + n, &fin);
  EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, out + len);
}

bool AesGcm::Open(const uint8_t* nonce, const uint8_t* sealed, size_t len, uint8_t* out) {
  if (len < 16) return false;
  auto* c = static_cast<EVP_CIPHER_CTX*>(ctx_);
  EVP_DecryptInit_ex(c, nullptr, nullptr, nullptr, nonce);
  int n = 0;
  EVP_DecryptUpdate(c, out, &n, sealed, static_cast<int>(len - 16));
  EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16, const_cast<uint8_t*>(sealed + len - 16));
  int fin = 0;
  return EVP_DecryptFinal_ex(c, out + n, &fin) == 1;
}

Bytes RandomBytes(size_t n) {
  Bytes out(n);
  RAND_bytes(out.data(), static_cast<int>(n));
  return out;
}

}  // namespace korvane::devengine
