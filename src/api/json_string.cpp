/*
 * Writes text as a quoted JSON string onto the end of a buffer, accepting arbitrary bytes.
 * AppendJsonString walks the input one UTF-8 sequence at a time: validSequence gives the length
 * and code point, and the code point decides between a short escape, a numeric one from
 * appendEscape, or a plain copy of the bytes.
 */
#include "api/json_string.hpp"

#include <cstdint>

namespace korvane::api {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t validSequence(std::string_view s, std::size_t i, std::uint32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t n = 0;
  // min is the smallest code point that needs n bytes: c0 af decodes to 0x2f, below 0x80, and is
  // refused as overlong.
  std::uint32_t min = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xe0) == 0xc0) {
    n = 2, min = 0x80, cp = c & 0x1f;
  } else if ((c & 0xf0) == 0xe0) {
    n = 3, min = 0x800, cp = c & 0x0f;
  } else if ((c & 0xf8) == 0xf0) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

// Writes exactly four hex digits, so cp must not exceed 0xffff; larger values would lose their top
// bits.
void appendEscape(std::string& out, std::uint32_t cp) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
}

}  // namespace

// text must not view out itself, since appending can move the buffer.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = 0;
    std::size_t n = validSequence(text, i, cp);
    if (n == 0) {
      appendEscape(out, 0xfffd);
      // Only one byte is skipped, so a valid character after a broken sequence is kept: e2 82
      // before "A" gives two escapes, then A.
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029:
        appendEscape(out, cp);
        break;
      default:
        if (cp < 0x20) {
          appendEscape(out, cp);
        } else {
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
}

}  // namespace korvane::api
