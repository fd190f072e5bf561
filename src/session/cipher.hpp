// AES-256-GCM sealing of the cache and the key kept in the keyring.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "base/error.hpp"
#include "session/keyring.hpp"

namespace korvane::session {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// The keyring's key and the sealed cache are stored as standard base64
// without padding; a text whose last character carries stray bits was not
// written by us and does not decode.
inline constexpr base::Base64Variant kStoredBase64{.Alphabet = base::Base64Alphabet::Standard,
                                                   .Padding = base::Base64Padding::Unpadded,
                                                   .TrailingBits = base::Base64TrailingBits::MustBeZero};

// Key bytes that are wiped when they go out of scope.
class CacheKey {
 public:
  CacheKey() = default;
  ~CacheKey();
  CacheKey(const CacheKey&) = delete;
  CacheKey& operator=(const CacheKey&) = delete;
  CacheKey(CacheKey&& other) noexcept;
  CacheKey& operator=(CacheKey&& other) noexcept;

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }

 private:
  std::array<std::uint8_t, kKeySize> bytes_{};
};

// The "sessionCacheKey" entry when it decodes to 32 bytes; otherwise 32 new
// random bytes, stored (replacing the old value) before they are used.
base::Result<CacheKey> loadOrCreateCacheKey(Keyring& keyring);

// nonce || ciphertext || tag
base::Result<std::string> sealCache(const CacheKey& key, std::string_view plaintext);
base::Result<std::string> openCache(const CacheKey& key, std::string_view sealed);

// "cipher: message authentication failed"
const base::Error& ErrAuthentication();

}  // namespace korvane::session
