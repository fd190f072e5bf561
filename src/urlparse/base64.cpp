#include "urlparse/base64.hpp"

#include <array>

namespace korvane::urlparse {
namespace {

constexpr int kInvalid = -1;

constexpr std::array<int, 256> makeTable(Base64Alphabet alphabet) {
  std::array<int, 256> table{};
  for (auto& v : table) v = kInvalid;
  const char* chars = alphabet == Base64Alphabet::Standard
                          ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                          : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(chars[i])] = i;
  return table;
}

constexpr auto kStandard = makeTable(Base64Alphabet::Standard);
constexpr auto kURLSafe = makeTable(Base64Alphabet::URLSafe);

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text, Base64Alphabet alphabet, bool padded) {
  const auto& table = alphabet == Base64Alphabet::Standard ? kStandard : kURLSafe;
  std::size_t dataLen = text.size();
  if (padded) {
    if (text.size() % 4 != 0) return std::nullopt;
    // At most two "=" and only at the very end of the last quantum.
    if (dataLen > 0 && text[dataLen - 1] == '=') --dataLen;
    if (dataLen > 0 && text[dataLen - 1] == '=' && text.size() - dataLen == 1) --dataLen;
  } else if (text.size() % 4 == 1) {
    return std::nullopt;
  }
  if (dataLen % 4 == 1) return std::nullopt;

  std::string out;
  out.reserve(dataLen * 3 / 4);
  unsigned int acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < dataLen; ++i) {
    const int v = table[static_cast<unsigned char>(text[i])];
    if (v == kInvalid) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned int>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

std::optional<std::string> decodeAnyBase64(std::string_view text) {
  static constexpr std::pair<Base64Alphabet, bool> kOrder[] = {
      {Base64Alphabet::Standard, true},
      {Base64Alphabet::Standard, false},
      {Base64Alphabet::URLSafe, true},
      {Base64Alphabet::URLSafe, false},
  };
  for (const auto& [alphabet, padded] : kOrder) {
    if (auto out = decodeBase64(text, alphabet, padded)) return out;
  }
  if (text.size() % 4 == 0) return std::nullopt;
  std::string repaired(text);
  repaired.append(4 - text.size() % 4, '=');
  return decodeBase64(repaired, Base64Alphabet::Standard, true);
}

}  // namespace korvane::urlparse
