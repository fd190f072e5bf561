#include <re2/re2.h>

#include "base/text.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::i18n {

namespace {

constexpr std::string_view kLeftToRightIsolate = "\u2066";
constexpr std::string_view kRightToLeftIsolate = "\u2067";
constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopIsolate = "\u2069";

// A run that starts with a Latin letter or digit (or an opening bracket
// before one, or "[:" as in "[::1]") and goes on through Latin letters,
// digits, common punctuation, brackets and inner white space.
const RE2& latinRun() {
  static const RE2 re(R"((?:[\[(]?[A-Za-z0-9]|\[:)[A-Za-z0-9.,:;%+\-_/@()\[\]]*)"
                      R"((?:\s+(?:[\[(]?[A-Za-z0-9]|\[:)[A-Za-z0-9.,:;%+\-_/@()\[\]]*)*)");
  return re;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool opensIsolate(std::string_view rest) {
  return rest.starts_with(kLeftToRightIsolate) || rest.starts_with(kRightToLeftIsolate) ||
         rest.starts_with(kFirstStrongIsolate);
}

// The end of the isolate that opens at start: just past its matching pop,
// or the end of the line, where an isolate ends anyway.
std::size_t isolateEnd(std::string_view text, std::size_t start) {
  int depth = 0;
  std::size_t i = start;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with('\n')) return i;
    if (opensIsolate(rest)) {
      ++depth;
      i += kLeftToRightIsolate.size();
    } else if (rest.starts_with(kPopIsolate)) {
      i += kPopIsolate.size();
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return i;
}

void isolateLatinRuns(std::string_view text, std::string& out) {
  const RE2& re = latinRun();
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
      out.append(kLeftToRightIsolate).append(text.substr(first, last - first)).append(kPopIsolate);
      out.append(text.substr(last, end - last));
    }
    pos = end;
  }
  out.append(text.substr(std::min(pos, text.size())));
}

// The code point at s[i], whose well-formed sequence is len bytes long.
char32_t codePoint(std::string_view s, std::size_t i, std::size_t len) {
  const auto byte = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]));
  };
  switch (len) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

// Letters of the right-to-left scripts (Hebrew, Arabic with Persian,
// Syriac, Thaana and their presentation forms); digits and marks are not.
bool isRightToLeftLetter(char32_t c) {
  return (c >= 0x05D0 && c <= 0x05EA) || (c >= 0x0620 && c <= 0x064A) || (c >= 0x066E && c <= 0x06D3) ||
         (c >= 0x06FA && c <= 0x06FF) || (c >= 0x0710 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFC) || (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool hasRightToLeftLetter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = base::UTF8SequenceLength(text, i);
    if (len == 0) {
      ++i;
      continue;
    }
    if (isRightToLeftLetter(codePoint(text, i, len))) return true;
    i += len;
  }
  return false;
}

// An argument isolated line by line (an isolate ends at a line feed
// anyway): left-to-right unless it holds right-to-left letters, in which
// case its first strong letter decides.
void appendIsolated(std::string_view argument, std::string& out) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t eol = argument.find('\n', pos);
    const std::string_view line = argument.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
    if (!line.empty()) {
      out.append(hasRightToLeftLetter(line) ? kFirstStrongIsolate : kLeftToRightIsolate);
      out.append(line).append(kPopIsolate);
    }
    if (eol == std::string_view::npos) return;
    out += '\n';
    pos = eol + 1;
  }
}

}  // namespace

std::string FormatBidi(std::string_view text) {
  if (!isRightToLeft()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // What is already isolated left-to-right keeps its order as it is.
    const std::size_t isolate = text.find(kLeftToRightIsolate, pos);
    isolateLatinRuns(text.substr(pos, isolate == std::string_view::npos ? isolate : isolate - pos), out);
    if (isolate == std::string_view::npos) break;
    const std::size_t end = isolateEnd(text, isolate);
    out.append(text.substr(isolate, end - isolate));
    pos = end;
  }
  return out;
}

std::string FormatBidiArgs(std::string_view format, const std::vector<base::FmtArg>& args) {
  if (!isRightToLeft()) return base::FormatArgs(format, args);
  std::string text;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      text += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    // The verb with its flags, formatted by base::FormatArgs on its own.
    std::size_t j = i + 1;
    while (j < format.size() && std::string_view("0-+ .0123456789").find(format[j]) != std::string_view::npos)
      ++j;
    if (j >= format.size()) {
      text.append(format.substr(i));
      break;
    }
    const std::string_view verb = format.substr(i, j - i + 1);
    const std::vector<base::FmtArg> one =
        next < args.size() ? std::vector<base::FmtArg>{args[next]} : std::vector<base::FmtArg>{};
    ++next;
    appendIsolated(base::FormatArgs(verb, one), text);
    i = j;
  }
  return FormatBidi(text);
}

}  // namespace korvane::i18n
