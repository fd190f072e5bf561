// A lenient URL parser in the manner of the common standard libraries:
// scheme, user info, host and port, path, query and fragment are split off
// and percent-decoded. Texts that real subscriptions carry unescaped (spaces,
// "|", non-ASCII) are accepted in the query, fragment and path; broken escapes
// outside the query, characters that cannot stand in a user info or a host,
// and a port that is not all digits fail the parse.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace korvane::urlparse {

struct UserInfo {
  std::string Username;  // percent-decoded
  std::optional<std::string> Password;
};

struct URL {
  std::string Scheme;  // lower-cased
  std::string Opaque;  // the rest after "scheme:" when it does not start with "/"
  std::optional<UserInfo> User;
  std::string Host;  // "host:port", host percent-decoded, brackets kept
  std::string Path;  // percent-decoded
  std::string RawPath;
  std::string RawQuery;     // as written, without the "?"
  bool ForceQuery = false;  // a "?" with nothing after it
  std::string Fragment;     // percent-decoded
  std::string RawFragment;

  // Host without the port and without the brackets of an IPv6 literal.
  std::string Hostname() const;
  // The digits after the host's last ":", or empty.
  std::string Port() const;
  // The URL written back, escaping what must be escaped.
  std::string String() const;
};

base::Result<URL> parseURL(std::string_view raw);

// Form decoding of a query: "&"-separated pairs, "+" to space, percent
// escapes decoded; a pair with a broken escape is dropped. Pairs keep their
// order, so the first value of a key is the first pair that names it.
using QueryValues = std::vector<std::pair<std::string, std::string>>;
QueryValues parseQuery(std::string_view rawQuery);

// One query component: "+" to space, escapes decoded; nullopt on a broken escape.
std::optional<std::string> queryUnescape(std::string_view text);

}  // namespace korvane::urlparse
