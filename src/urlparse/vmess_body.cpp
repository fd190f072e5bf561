#include "urlparse/vmess_body.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::urlparse {
namespace {

// Length of the well-formed UTF-8 sequence at s[i] (a byte >= 0x80), or 0.
void appendUTF8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  base::Result<VMessBody> Body() {
    VMessBody body;
    skipSpace();
    if (peek() == 'n') {
      if (!literal("null")) return fail();
    } else if (peek() == '{') {
      ++i_;
      if (!members(body)) return fail();
    } else {
      // Any other bare value: first check it is JSON at all.
      const char* kind = kindAt();
      if (!skipValue()) return fail();
      skipSpace();
      if (i_ != s_.size()) return fail("data after the top-level value");
      return base::Fail(base::Fmt("cannot unmarshal %s into a vmess body", kind));
    }
    skipSpace();
    if (i_ != s_.size()) return fail("data after the top-level value");
    return body;
  }

 private:
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool atEnd() const { return i_ >= s_.size(); }

  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool syntax(const char* what) {
    if (error_.empty()) error_ = base::Fmt("syntax error at byte %d: %s", i_, what);
    return false;
  }
  std::unexpected<base::Error> fail(const char* what = nullptr) {
    if (what) syntax(what);
    return base::Fail(error_.empty() ? base::Fmt("syntax error at byte %d", i_) : error_);
  }

  const char* kindAt() const {
    switch (peek()) {
      case '"':
        return "string";
      case '[':
        return "array";
      case 't':
      case 'f':
        return "bool";
      default:
        return "number";
    }
  }

  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return syntax("invalid literal");
    i_ += word.size();
    return true;
  }

  // A string after its opening quote; out may be null to skip it.
  bool string(std::string* out) {
    while (true) {
      const std::size_t start = i_;
      while (i_ < s_.size()) {
        const auto c = static_cast<unsigned char>(s_[i_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++i_;
          continue;
        }
        const std::size_t len = base::UTF8SequenceLength(s_, i_);
        if (len == 0) return syntax("invalid UTF-8 in a string");
        i_ += len;
      }
      if (out) out->append(s_.substr(start, i_ - start));
      if (atEnd()) return syntax("unterminated string");
      const char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') return syntax("control character in a string");
      if (atEnd()) return syntax("unterminated escape");
      const char e = s_[i_++];
      char plain = 0;
      switch (e) {
        case '"':
          plain = '"';
          break;
        case '\\':
          plain = '\\';
          break;
        case '/':
          plain = '/';
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (s_.substr(i_, 2) != "\\u") return syntax("unpaired surrogate");
            i_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return syntax("unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return syntax("unpaired surrogate");
          }
          if (out) appendUTF8(*out, cp);
          continue;
        }
        default:
          return syntax("invalid escape");
      }
      if (out) out->push_back(plain);
    }
  }

  bool hex4(unsigned& cp) {
    if (i_ + 4 > s_.size()) return syntax("short \\u escape");
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      cp <<= 4;
      if (c >= '0' && c <= '9') {
        cp |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        cp |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        cp |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return syntax("invalid \\u escape");
      }
    }
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // A number; its value goes to out when out is not null.
  bool number(nlohmann::json* out) {
    const std::size_t start = i_;
    if (peek() == '-') ++i_;
    if (peek() == '0') {
      ++i_;
    } else if (digit(peek())) {
      while (digit(peek())) ++i_;
    } else {
      return syntax("invalid number");
    }
    bool integral = true;
    if (peek() == '.') {
      integral = false;
      ++i_;
      if (!digit(peek())) return syntax("invalid number");
      while (digit(peek())) ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!digit(peek())) return syntax("invalid number");
      while (digit(peek())) ++i_;
    }
    // from_chars, not strtod: the process locale may use a decimal comma.
    const std::string_view token = s_.substr(start, i_ - start);
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (integral) {
      if (token[0] == '-') {
        std::int64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          if (out) *out = v;
          return true;
        }
      } else {
        std::uint64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          if (out) *out = v;
          return true;
        }
      }
    }
    // Fractions, exponents and integers beyond 64 bits read as doubles.
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last || !std::isfinite(v)) {
      if (error_.empty()) error_ = base::Fmt("number %s out of range", token);
      return false;
    }
    if (out) *out = v;
    return true;
  }

  // Skips one value of any kind, containers iteratively.
  bool skipValue() {
    std::vector<char> open;  // the closers still expected
    while (true) {
      skipSpace();
      const char c = peek();
      if (c == '{' || c == '[') {
        ++i_;
        open.push_back(c == '{' ? '}' : ']');
        skipSpace();
        if (peek() == open.back()) {
          ++i_;
          open.pop_back();
        } else {
          if (open.back() == '}' && !keyThenColon()) return false;
          continue;
        }
      } else if (!scalar(nullptr)) {
        return false;
      }
      // After a value: close containers, or move to the next element.
      while (true) {
        if (open.empty()) return true;
        skipSpace();
        if (peek() == open.back()) {
          ++i_;
          open.pop_back();
          continue;
        }
        if (peek() != ',') return syntax("expected ',' or a closing bracket");
        ++i_;
        if (open.back() == '}' && !keyThenColon()) return false;
        break;
      }
    }
  }

  bool keyThenColon() {
    skipSpace();
    if (peek() != '"') return syntax("expected a member name");
    ++i_;
    if (!string(nullptr)) return false;
    skipSpace();
    if (peek() != ':') return syntax("expected ':'");
    ++i_;
    return true;
  }

  // A string, number or literal, its value to out when given.
  bool scalar(nlohmann::json* out) {
    switch (peek()) {
      case '"': {
        ++i_;
        if (!out) return string(nullptr);
        std::string text;
        if (!string(&text)) return false;
        *out = std::move(text);
        return true;
      }
      case 't':
        if (out) *out = true;
        return literal("true");
      case 'f':
        if (out) *out = false;
        return literal("false");
      case 'n':
        if (out) *out = nullptr;
        return literal("null");
      default:
        if (peek() == '-' || digit(peek())) return number(out);
        return syntax("expected a value");
    }
  }

  // The members of the top-level object, after its "{".
  bool members(VMessBody& body) {
    const std::array<std::pair<std::string_view, std::string*>, 10> texts{{
        {"v", &body.v},
        {"ps", &body.ps},
        {"add", &body.add},
        {"id", &body.id},
        {"net", &body.net},
        {"type", &body.type},
        {"tls", &body.tls},
        {"path", &body.path},
        {"host", &body.host},
        {"sni", &body.sni},
    }};
    skipSpace();
    if (peek() == '}') {
      ++i_;
      return true;
    }
    std::string key;
    while (true) {
      skipSpace();
      if (peek() != '"') return syntax("expected a member name");
      ++i_;
      key.clear();
      if (!string(&key)) return false;
      skipSpace();
      if (peek() != ':') return syntax("expected ':'");
      ++i_;
      skipSpace();

      if (base::EqualFold(key, "port")) {
        if (peek() == '{' || peek() == '[') {
          body.port = peek() == '{' ? nlohmann::json::object() : nlohmann::json::array();
          if (!skipValue()) return false;
        } else if (!scalar(&body.port)) {
          return false;
        }
      } else {
        std::string* field = nullptr;
        std::string_view name;
        for (const auto& [n, f] : texts) {
          if (base::EqualFold(key, n)) {
            field = f;
            name = n;
            break;
          }
        }
        if (!field) {
          if (!skipValue()) return false;
        } else if (peek() == '"') {
          ++i_;
          field->clear();
          if (!string(field)) return false;
        } else if (peek() == 'n') {
          if (!literal("null")) return false;
        } else {
          // Still a syntax error if the value is not JSON at all.
          const char* kind = peek() == '{' ? "object" : kindAt();
          if (!skipValue()) return false;
          error_ = base::Fmt("cannot unmarshal %s into member %q of type string", kind, name);
          return false;
        }
      }

      skipSpace();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == '}') {
        ++i_;
        return true;
      }
      return syntax("expected ',' or '}'");
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::string error_;
};

}  // namespace

base::Result<VMessBody> decodeVMessBody(std::string_view text) { return Parser(text).Body(); }

}  // namespace korvane::urlparse
