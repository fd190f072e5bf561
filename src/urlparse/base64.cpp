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

  std::string out(dataLen / 4 * 3 + (dataLen % 4 == 0 ? 0 : dataLen % 4 - 1), '\0');
  std::size_t n = 0;
  std::size_t i = 0;
  for (; i + 4 <= dataLen; i += 4) {
    const int a = table[static_cast<unsigned char>(text[i])],
              b = table[static_cast<unsigned char>(text[i + 1])],
              c = table[static_cast<unsigned char>(text[i + 2])],
              d = table[static_cast<unsigned char>(text[i + 3])];
    if ((a | b | c | d) < 0) return std::nullopt;
    const unsigned v = static_cast<unsigned>(a) << 18 | static_cast<unsigned>(b) << 12 |
                       static_cast<unsigned>(c) << 6 | static_cast<unsigned>(d);
    out[n++] = static_cast<char>(v >> 16);
    out[n++] = static_cast<char>(v >> 8 & 0xff);
    out[n++] = static_cast<char>(v & 0xff);
  }
  // The last 2 or 3 characters of a partial quantum.
  unsigned v = 0;
  const std::size_t rest = dataLen - i;
  for (std::size_t k = 0; k < rest; ++k) {
    const int x = table[static_cast<unsigned char>(text[i + k])];
    if (x < 0) return std::nullopt;
    v = v << 6 | static_cast<unsigned>(x);
  }
  if (rest == 2) out[n++] = static_cast<char>(v >> 4);
  if (rest == 3) {
    out[n++] = static_cast<char>(v >> 10);
    out[n++] = static_cast<char>(v >> 2 & 0xff);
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
