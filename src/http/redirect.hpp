// Addresses and redirects: which origin a URL names, and which redirects are
// followed with what request.
#pragma once

#include <string>

#include "base/error.hpp"
#include "http/http.hpp"

namespace korvane::http {

// Scheme, host and port, compared to tell whether two URLs are one origin.
struct Origin {
  std::string Scheme;  // "http" or "https"
  std::string Host;    // lower case
  std::string Port;    // the scheme's default when the URL has none

  bool operator==(const Origin&) const = default;
  std::string Text() const { return Scheme + "://" + Host + ":" + Port; }
};

// The origin of an absolute http or https URL; anything else is a request
// failure (nothing can be sent to it).
base::Result<Origin> originOf(const std::string& url);

// An error carrying a TransportError of this kind.
base::Error transportFailure(std::string text, Failure kind, int curlCode = 0, int osErrno = 0);

bool isRedirectStatus(long status);

// location (a Location header's value) read against base; "" when it is no
// URL at all.
std::string resolveLocation(const std::string& base, const std::string& location);

// The request that follows from current's redirect to location (as
// resolveLocation gives it), or a Redirect failure: the redirect leaves https, or the request body
// would go to another origin. Credentials are dropped on the way to another
// origin; 301, 302 and 303 go on without the body, as a GET unless the
// request was a GET or HEAD.
base::Result<Request> redirected(const Request& current, long status, const std::string& location);

}  // namespace korvane::http
