#include "base/base64.hpp"

#include <array>
#include <cstdint>

#include "base/format.hpp"

namespace korvane::base {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kURLSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> makeDecodeTable(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}
constexpr auto kStandardTable = makeDecodeTable(kStandard);
constexpr auto kURLSafeTable = makeDecodeTable(kURLSafe);

Error illegalAt(std::size_t offset) { return Error(Fmt("illegal base64 data at input byte %d", offset)); }

}  // namespace

std::string Base64Encode(std::string_view bytes, Base64Variant variant) {
  const std::string_view alphabet = variant.Alphabet == Base64Alphabet::Standard ? kStandard : kURLSafe;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(v >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = byte(i) << 16;
    if (rest == 2) v |= byte(i + 1) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    if (variant.Padding == Base64Padding::Padded) out.append(3 - rest, '=');
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text, Base64Variant variant) {
  const auto& table = variant.Alphabet == Base64Alphabet::Standard ? kStandardTable : kURLSafeTable;
  std::size_t dataLen = text.size();
  if (variant.Padding == Base64Padding::Padded) {
    if (text.size() % 4 != 0) return std::unexpected(illegalAt(text.size() / 4 * 4));
    if (dataLen > 0 && text[dataLen - 1] == '=') --dataLen;
    if (dataLen > 0 && text[dataLen - 1] == '=') --dataLen;
    // "x===" and "xy=z" leave a quantum of one character, or "=" inside.
    if (dataLen % 4 == 1) return std::unexpected(illegalAt(dataLen - 1));
  } else if (dataLen % 4 == 1) {
    return std::unexpected(illegalAt(dataLen - 1));
  }

  std::string out;
  out.reserve(dataLen * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < dataLen; ++i) {
    const std::int8_t v = table[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::unexpected(illegalAt(i));
    acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  if (variant.TrailingBits == Base64TrailingBits::MustBeZero && bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    return std::unexpected(illegalAt(dataLen - 1));
  }
  return out;
}

}  // namespace korvane::base
