#include <re2/re2.h>

#include "gui/i18n/tr.hpp"

namespace korvane::i18n {

namespace {

constexpr std::string_view kIsolateStart = "\u2066";  // left-to-right isolate
constexpr std::string_view kIsolateEnd = "\u2069";    // pop directional isolate

// A run that starts with a Latin letter or digit and goes on through Latin
// letters, digits, common punctuation and inner white space.
const RE2& latinRun() {
  static const RE2 re(R"([A-Za-z0-9][A-Za-z0-9.,:;%+\-_/@()]*(\s+[A-Za-z0-9][A-Za-z0-9.,:;%+\-_/@()]*)*)");
  return re;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string FormatBidi(std::string_view text) {
  if (!isRightToLeft()) return std::string(text);
  const RE2& re = latinRun();
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t pos = 0;
  re2::StringPiece match;
  while (pos < text.size() && re.Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
    const auto start = static_cast<std::size_t>(match.data() - text.data());
    const auto end = start + match.size();
    out.append(text.substr(pos, start - pos));
    std::size_t first = start, last = end;
    while (first < last && isSpace(text[first])) ++first;
    while (last > first && isSpace(text[last - 1])) --last;
    if (first == last) {
      out.append(text.substr(start, end - start));
    } else {
      out.append(text.substr(start, first - start));
      out.append(kIsolateStart).append(text.substr(first, last - first)).append(kIsolateEnd);
      out.append(text.substr(last, end - last));
    }
    pos = end;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

}  // namespace korvane::i18n
