/*
 * Seals and opens byte strings with AES-256-GCM under a key that is kept as base64 text in the
 * keyring. loadOrCreateCacheKey yields the CacheKey that sealCache and openCache both take, and a
 * sealed string opens only with the key that sealed it. The two functions share one layout by
 * offset, so a change to either must be matched in the other. Key text and rejected plaintext are
 * wiped on the way out.
 */
#include "session/cipher.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "base/format.hpp"
#include "session/cache.hpp"

namespace korvane::session {
namespace {

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// Wipes a string holding key material before it is freed.
struct WipeOnExit {
  // Held by reference: declare the guard after its string, so that it is destroyed first and wipes
  // memory that is still alive.
  std::string& s;
  ~WipeOnExit() { OPENSSL_cleanse(s.data(), s.size()); }
};

}  // namespace

CacheKey::~CacheKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
// Moving an array only copies it, so the source is wiped to leave one live copy of the key.
CacheKey::CacheKey(CacheKey&& other) noexcept : bytes_(other.bytes_) {
  OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
}
CacheKey& CacheKey::operator=(CacheKey&& other) noexcept {
  // Without this test a self-move would wipe the key it had just assigned.
  if (this != &other) {
    bytes_ = other.bytes_;
    OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
  }
  return *this;
}

const base::Error& ErrAuthentication() {
  static const base::Error e("cipher: message authentication failed");
  return e;
}

base::Result<CacheKey> loadOrCreateCacheKey(Keyring& keyring) {
  CacheKey key;
  if (auto stored = keyring.Get(kKeyringService, kCacheKeyEntry)) {
    WipeOnExit wipeStored{*stored};
    if (auto raw = base::Base64Decode(*stored, kStoredBase64); raw && raw->size() == kKeySize) {
      WipeOnExit wipeRaw{*raw};
      std::copy(raw->begin(), raw->end(), key.data());
      return key;
    } else if (raw) {
      // Text that decodes to another length, say 16 bytes, is no key; it is wiped here and a new
      // key is made below.
      OPENSSL_cleanse(raw->data(), raw->size());
    }
  }
  if (RAND_bytes(key.data(), static_cast<int>(kKeySize)) != 1) return base::Fail("random source failed");
  std::string text = base::Base64Encode(std::string_view(reinterpret_cast<const char*>(key.data()), kKeySize),
                                        kStoredBase64);
  WipeOnExit wipeText{text};
  // The key is returned only once it is stored; otherwise a cache sealed with it could not be
  // opened by a later run.
  if (auto st = keyring.Set(kKeyringService, kCacheKeyEntry, text); !st) {
    return base::Fail(base::Errorf("save cache key: %w", st.error()));
  }
  return key;
}

base::Result<std::string> sealCache(const CacheKey& key, std::string_view plaintext) {
  // 100 bytes of plaintext give 12 + 100 + 16 = 128: ciphertext from offset 12, tag from offset
  // 112.
  std::string out(kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return base::Fail("random source failed");
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  auto* ct = nonce + kNonceSize;
  // The tag exists only after the final step, so it is fetched last. GCM does not pad: the
  // ciphertext is as long as the plaintext.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), ct, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), ct + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          ct + plaintext.size()) != 1) {
    return base::Fail("encrypt cache failed");
  }
  return out;
}

base::Result<std::string> openCache(const CacheKey& key, std::string_view sealed) {
  // Must precede the subtraction below, which is unsigned and would wrap for 27 bytes. Exactly 28
  // is an empty plaintext.
  if (sealed.size() < kNonceSize + kTagSize) return base::Fail(ErrAuthentication());
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  std::size_t ctLen = sealed.size() - kNonceSize - kTagSize;
  const unsigned char* ct = nonce + kNonceSize;
  std::string out(ctLen, '\0');
  auto* pt = reinterpret_cast<unsigned char*>(out.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The expected tag has to be set before the final step, which compares it and fails on a
  // mismatch.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), pt, &len, ct, static_cast<int>(ctLen)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          const_cast<unsigned char*>(ct + ctLen)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), pt + len, &len) != 1) {
    // Decryption has already written plaintext here before the tag was checked, so it is wiped and
    // not returned.
    OPENSSL_cleanse(out.data(), out.size());
    return base::Fail(ErrAuthentication());
  }
  return out;
}

}  // namespace korvane::session
