#include "urlparse/base64.hpp"

#include "base/base64.hpp"

namespace korvane::urlparse {
namespace {

std::optional<std::string> decode(std::string_view text, base::Base64Alphabet alphabet,
                                  base::Base64Padding padding) {
  auto out = base::Base64Decode(
      text, {.Alphabet = alphabet, .Padding = padding, .TrailingBits = base::Base64TrailingBits::Ignored});
  if (!out) return std::nullopt;
  return std::move(*out);
}

}  // namespace

std::optional<std::string> decodeAnyBase64(std::string_view text) {
  using enum base::Base64Alphabet;
  using enum base::Base64Padding;
  static constexpr std::pair<base::Base64Alphabet, base::Base64Padding> kOrder[] = {
      {Standard, Padded},
      {Standard, Unpadded},
      {URLSafe, Padded},
      {URLSafe, Unpadded},
  };
  for (const auto& [alphabet, padding] : kOrder) {
    if (auto out = decode(text, alphabet, padding)) return out;
  }
  if (text.size() % 4 == 0) return std::nullopt;
  std::string repaired(text);
  repaired.append(4 - text.size() % 4, '=');
  return decode(repaired, Standard, Padded);
}

}  // namespace korvane::urlparse
