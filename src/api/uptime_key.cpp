#include "api/uptime_key.hpp"

#include "base/base64.hpp"
#include "base/format.hpp"

namespace korvane::api {

base::Result<std::string> decryptUptimeKey(const buildinfo::Settings& settings) {
  // A build setting of ours: standard alphabet, padded, no stray bits.
  auto raw =
      base::Base64Decode(settings.StatusKeyMasked, {.Alphabet = base::Base64Alphabet::Standard,
                                                    .Padding = base::Base64Padding::Padded,
                                                    .TrailingBits = base::Base64TrailingBits::MustBeZero});
  if (!raw) return base::Fail(base::Errorf("decode uptime key: %w", raw.error()));
  const auto& mask = settings.StatusKeyMask;
  for (std::size_t i = 0; i < raw->size(); ++i) {
    (*raw)[i] = static_cast<char>(static_cast<unsigned char>((*raw)[i]) ^ mask[i % mask.size()]);
  }
  return raw;
}

}  // namespace korvane::api
