#include "urlparse/url.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/format.hpp"

namespace korvane::urlparse {
namespace {

enum class Mode { Path, Host, Zone, UserPassword, QueryComponent, Fragment };

base::Error parseError(const std::string& detail) { return base::Error("parse url: " + detail); }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

constexpr bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// RFC 3986 sub-delims: "!$&'()*+,;=".
constexpr bool isSubDelim(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// Whether c must be percent-escaped when written in the given part.
constexpr bool shouldEscape(unsigned char c, Mode mode) {
  if (isAlnum(c)) return false;
  if (mode == Mode::Host || mode == Mode::Zone) {
    if (isSubDelim(c)) return false;
    switch (c) {
      case ':':
      case '[':
      case ']':
      case '<':
      case '>':
      case '"':
        return false;
      default:
        break;
    }
  }
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
      return false;
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
      switch (mode) {
        case Mode::Path:
          return c == '?';
        case Mode::UserPassword:
          return c == '@' || c == '/' || c == '?' || c == ':';
        case Mode::QueryComponent:
          return true;
        case Mode::Fragment:
          return false;
        default:
          break;
      }
      break;
    default:
      break;
  }
  if (mode == Mode::Fragment) {
    switch (c) {
      case '!':
      case '(':
      case ')':
      case '*':
        return false;
      default:
        break;
    }
  }
  return true;
}

constexpr int kModes = static_cast<int>(Mode::Fragment) + 1;

constexpr std::array<std::array<bool, 256>, kModes> makeEscapeTables() {
  std::array<std::array<bool, 256>, kModes> tables{};
  for (int m = 0; m < kModes; ++m) {
    for (int c = 0; c < 256; ++c)
      tables[m][c] = shouldEscape(static_cast<unsigned char>(c), static_cast<Mode>(m));
  }
  return tables;
}

constexpr auto kEscapeTables = makeEscapeTables();

bool needsEscape(unsigned char c, Mode mode) { return kEscapeTables[static_cast<int>(mode)][c]; }

// Bytes that unescape copies as they are, per mode.
constexpr std::array<std::array<bool, 256>, kModes> makePlainTables() {
  std::array<std::array<bool, 256>, kModes> tables{};
  for (int m = 0; m < kModes; ++m) {
    const auto mode = static_cast<Mode>(m);
    for (int c = 0; c < 256; ++c) {
      const bool hostLike = mode == Mode::Host || mode == Mode::Zone;
      tables[m][c] = c != '%' && !(c == '+' && mode == Mode::QueryComponent) &&
                     !(hostLike && c < 0x80 && shouldEscape(static_cast<unsigned char>(c), mode));
    }
  }
  return tables;
}

constexpr auto kPlainTables = makePlainTables();

base::Result<std::string> unescape(std::string_view s, Mode mode) {
  const auto& plain = kPlainTables[static_cast<int>(mode)];
  std::string out(s.size(), '\0');
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::size_t run = i;
    if (mode == Mode::Path || mode == Mode::Fragment || mode == Mode::UserPassword) {
      // Only "%" stops these; memchr finds it far faster than a byte loop.
      const void* hit = std::memchr(s.data() + i, '%', s.size() - i);
      run = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
    } else {
      while (run < s.size() && plain[static_cast<unsigned char>(s[run])]) ++run;
    }
    if (run > i) {
      s.copy(out.data() + n, run - i, i);
      n += run - i;
      i = run;
      if (i == s.size()) break;
    }
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        return base::Fail(parseError(base::Fmt("invalid URL escape %q", s.substr(i, 3))));
      }
      // In a host an escape may only stand for a non-ASCII byte, or "%25"
      // before an IPv6 zone.
      if (mode == Mode::Host && unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25") {
        return base::Fail(parseError(base::Fmt("invalid URL escape %q", s.substr(i, 3))));
      }
      out[n++] = static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      i += 2;
    } else if (c == '+') {  // only the query component stops on it
      out[n++] = ' ';
    } else {
      return base::Fail(parseError(base::Fmt("invalid character %q in host name", std::string(1, c))));
    }
  }
  out.resize(n);
  return out;
}

std::string escape(std::string_view s, Mode mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t extra = 0;
  for (const char ch : s) extra += needsEscape(static_cast<unsigned char>(ch), mode) ? 2 : 0;
  if (extra == 0) return std::string(s);
  std::string out;
  out.reserve(s.size() + extra);
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (!needsEscape(c, mode)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// True when s could stand as written in the given part (escapes allowed).
bool validEncoded(std::string_view s, Mode mode) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (isSubDelim(c)) continue;
    switch (c) {
      case ':':
      case '@':
      case '[':
      case ']':
      case '%':
        continue;
      default:
        if (needsEscape(c, mode)) return false;
    }
  }
  return true;
}

// ":digits", ":" or nothing.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (const char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool validUserinfo(std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (isAlnum(c) || isSubDelim(c)) continue;
    switch (c) {
      case '-':
      case '.':
      case '_':
      case ':':
      case '~':
      case '%':
      case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

base::Result<std::string> parseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    const auto close = host.rfind(']');
    if (close == std::string_view::npos) return base::Fail(parseError("missing ']' in host"));
    const auto colonPort = host.substr(close + 1);
    if (!validOptionalPort(colonPort)) {
      return base::Fail(parseError(base::Fmt("invalid port %q after host", colonPort)));
    }
    // An IPv6 zone ("%25" then the zone) may hold characters a host may not.
    const auto zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      auto before = unescape(host.substr(0, zone), Mode::Host);
      if (!before) return base::Fail(before.error());
      auto zoned = unescape(host.substr(zone, close - zone), Mode::Zone);
      if (!zoned) return base::Fail(zoned.error());
      auto after = unescape(host.substr(close), Mode::Host);
      if (!after) return base::Fail(after.error());
      return *before + *zoned + *after;
    }
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    const auto colonPort = host.substr(colon);
    if (!validOptionalPort(colonPort)) {
      return base::Fail(parseError(base::Fmt("invalid port %q after host", colonPort)));
    }
  }
  return unescape(host, Mode::Host);
}

base::Status parseAuthority(std::string_view authority, URL& url) {
  const auto at = authority.rfind('@');
  auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return base::Fail(host.error());
  url.Host = std::move(*host);
  if (at == std::string_view::npos) return {};
  const auto userinfo = authority.substr(0, at);
  if (!validUserinfo(userinfo)) return base::Fail(parseError("invalid userinfo"));
  UserInfo user;
  const auto colon = userinfo.find(':');
  auto name = unescape(userinfo.substr(0, colon), Mode::UserPassword);
  if (!name) return base::Fail(name.error());
  user.Username = std::move(*name);
  if (colon != std::string_view::npos) {
    auto password = unescape(userinfo.substr(colon + 1), Mode::UserPassword);
    if (!password) return base::Fail(password.error());
    user.Password = std::move(*password);
  }
  url.User = std::move(user);
  return {};
}

// Splits "scheme:rest"; a text without a valid scheme has an empty one.
base::Result<std::pair<std::string, std::string_view>> splitScheme(std::string_view raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::pair<std::string, std::string_view>{"", raw};
      continue;
    }
    if (c == ':') {
      if (i == 0) return base::Fail(parseError("missing protocol scheme"));
      std::string scheme(raw.substr(0, i));
      for (auto& ch : scheme) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
      return std::pair<std::string, std::string_view>{std::move(scheme), raw.substr(i + 1)};
    }
    break;
  }
  return std::pair<std::string, std::string_view>{"", raw};
}

// Splits "host:port" at the last colon when what follows is a valid port.
std::pair<std::string_view, std::string_view> splitHostPort(std::string_view hostPort) {
  std::string_view host = hostPort;
  std::string_view port;
  const auto colon = hostPort.rfind(':');
  if (colon != std::string_view::npos && validOptionalPort(hostPort.substr(colon))) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, port};
}

// A byte below 0x20 or 0x7f anywhere, eight bytes at a time.
bool hasControl(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    const std::uint64_t below20 = (x - kOnes * 0x20) & ~x & kHigh;
    const std::uint64_t del = x ^ (kOnes * 0x7f);
    const std::uint64_t is7f = (del - kOnes) & ~del & kHigh;
    if (below20 | is7f) return true;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7f) return true;
  }
  return false;
}

}  // namespace

std::string URL::Hostname() const { return std::string(splitHostPort(Host).first); }

std::string URL::Port() const { return std::string(splitHostPort(Host).second); }

std::string URL::String() const {
  std::string out;
  out.reserve(Scheme.size() + Opaque.size() + Host.size() + Path.size() + RawQuery.size() +
              RawFragment.size() + (User ? User->Username.size() + 16 : 0) + 8);
  if (!Opaque.empty()) {
    out = Scheme + ":" + Opaque;
  } else {
    if (!Scheme.empty()) out = Scheme + ":";
    if (!Scheme.empty() || !Host.empty() || User) {
      if (!Host.empty() || !Path.empty() || User) out += "//";
      if (User) {
        out += escape(User->Username, Mode::UserPassword);
        if (User->Password) out += ":" + escape(*User->Password, Mode::UserPassword);
        out += "@";
      }
      out += escape(Host, Mode::Host);
    }
    const std::string path =
        !RawPath.empty() && validEncoded(RawPath, Mode::Path) ? RawPath : escape(Path, Mode::Path);
    if (!path.empty() && path[0] != '/' && !Host.empty()) out += "/";
    out += path;
  }
  if (ForceQuery || !RawQuery.empty()) out += "?" + RawQuery;
  if (!Fragment.empty()) {
    out += "#";
    out += !RawFragment.empty() && validEncoded(RawFragment, Mode::Fragment)
               ? RawFragment
               : escape(Fragment, Mode::Fragment);
  }
  return out;
}

base::Result<URL> parseURL(std::string_view raw) {
  if (hasControl(raw)) return base::Fail(parseError("invalid control character in URL"));
  URL url;
  std::string_view rest = raw;
  if (const auto hash = raw.find('#'); hash != std::string_view::npos) {
    rest = raw.substr(0, hash);
    const auto fragment = raw.substr(hash + 1);
    auto decoded = unescape(fragment, Mode::Fragment);
    if (!decoded) return base::Fail(decoded.error());
    url.Fragment = std::move(*decoded);
    url.RawFragment = std::string(fragment);
  }

  auto scheme = splitScheme(rest);
  if (!scheme) return base::Fail(scheme.error());
  url.Scheme = std::move(scheme->first);
  rest = scheme->second;

  if (!rest.empty() && rest.back() == '?' && rest.find('?') == rest.size() - 1) {
    url.ForceQuery = true;
    rest.remove_suffix(1);
  } else if (const auto q = rest.find('?'); q != std::string_view::npos) {
    url.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  if (!rest.starts_with('/')) {
    if (!url.Scheme.empty()) {
      url.Opaque = std::string(rest);
      return url;
    }
    // Without a scheme, a colon in the first segment would read as one.
    const auto colon = rest.find(':');
    if (colon != std::string_view::npos && colon < rest.find('/')) {
      return base::Fail(parseError("first path segment in URL cannot contain colon"));
    }
  }

  if ((!url.Scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (const auto slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (auto st = parseAuthority(authority, url); !st) return base::Fail(st.error());
  }

  auto path = unescape(rest, Mode::Path);
  if (!path) return base::Fail(path.error());
  url.Path = std::move(*path);
  url.RawPath = std::string(rest);
  return url;
}

std::optional<std::string> queryUnescape(std::string_view text) {
  auto decoded = unescape(text, Mode::QueryComponent);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

QueryValues parseQuery(std::string_view rawQuery) {
  QueryValues values;
  values.reserve(static_cast<std::size_t>(std::count(rawQuery.begin(), rawQuery.end(), '&')) + 1);
  while (!rawQuery.empty()) {
    std::string_view pair = rawQuery;
    if (const auto amp = rawQuery.find('&'); amp != std::string_view::npos) {
      pair = rawQuery.substr(0, amp);
      rawQuery = rawQuery.substr(amp + 1);
    } else {
      rawQuery = {};
    }
    if (pair.empty()) continue;
    std::string_view key = pair;
    std::string_view value;
    if (const auto eq = pair.find('='); eq != std::string_view::npos) {
      key = pair.substr(0, eq);
      value = pair.substr(eq + 1);
    }
    auto k = queryUnescape(key);
    auto v = queryUnescape(value);
    if (!k || !v) continue;
    values.emplace_back(std::move(*k), std::move(*v));
  }
  return values;
}

}  // namespace korvane::urlparse
