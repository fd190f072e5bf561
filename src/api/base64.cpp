/*
 * Turns bytes into base64 text and back, both directions sharing one alphabet: encoding indexes it
 * directly, and decoding uses a reverse table built from it at compile time. Decoding streams six
 * bits per character through an accumulator and reports bad input as a failed Result.
 */
#include "api/base64.hpp"

#include <array>
#include <cstdint>

namespace korvane::api {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  std::array<std::int8_t, 256> table{};
  // Entries outside the alphabet stay -1, '=' among them, which is how Base64Decode spots a bad
  // character.
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}
constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string Base64Encode(std::string_view bytes, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                      (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  // One leftover byte gives two characters and two give three: "M" (0x4d) yields indexes 19 and
  // 16, so "TQ" or "TQ==".
  if (rest > 0) {
    std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
    if (pad) out.append(3 - rest, '=');
  }
  return out;
}

base::Result<std::string> Base64Decode(std::string_view text, bool pad) {
  std::size_t padding = 0;
  if (pad) {
    if (text.size() % 4 != 0) return base::Fail("illegal base64 data: bad length");
    // Stops at two, so a third '=' stays in text and fails the table lookup.
    while (padding < 2 && !text.empty() && text.back() == '=') {
      text.remove_suffix(1);
      ++padding;
    }
  }
  if (text.size() % 4 == 1) return base::Fail("illegal base64 data: bad length");
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    std::int8_t v = kDecode[static_cast<unsigned char>(c)];
    if (v < 0) return base::Fail("illegal base64 data: unexpected character");
    acc = (acc << 6) | std::uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // "TQ" leaves four zero bits and passes, while "TR" leaves 0001 and fails, so a byte string has
  // one accepted spelling per pad setting.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return base::Fail("illegal base64 data: trailing bits");
  return out;
}

}  // namespace korvane::api
