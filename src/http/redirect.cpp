/*
 * Decides by origin whether and how a redirect may be followed. Stream checks its first URL with
 * originOf, and for each redirect calls resolveLocation and then redirected, whose result is the
 * next request to send. URLs are taken apart by libcurl's own parser, so these checks and the
 * transfer read an address by the same rules.
 */
#include "http/redirect.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::http {
namespace {

struct URLDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  // A part the URL lacks is reported as an error code, which becomes "" here. The flags choose
  // extras such as filling in the default port.
  if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) return "";
  std::string out(value);
  curl_free(value);
  return out;
}

bool isCredential(const std::string& name) {
  return base::EqualFold(name, "Authorization") || base::EqualFold(name, "Cookie");
}

}  // namespace

base::Error transportFailure(std::string text, Failure kind, int curlCode, int osErrno) {
  return base::Error::WithDetail(std::move(text), TransportError{kind, curlCode, osErrno});
}

base::Result<Origin> originOf(const std::string& url) {
  std::unique_ptr<CURLU, URLDeleter> parsed(curl_url());
  if (!parsed) return base::Fail(transportFailure("cannot parse URL", Failure::Request));
  // The flag lets schemes unknown to libcurl through the parser, so that they reach the scheme
  // test below and get its clearer message.
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    return base::Fail(
        transportFailure(base::Fmt("invalid URL: %s", curl_url_strerror(rc)), Failure::Request));
  }
  Origin origin{base::ToLowerASCII(part(parsed.get(), CURLUPART_SCHEME)),
                base::ToLowerASCII(part(parsed.get(), CURLUPART_HOST)),
                part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  if (origin.Scheme != "http" && origin.Scheme != "https") {
    return base::Fail(
        transportFailure(base::Fmt("unsupported protocol scheme %q", origin.Scheme), Failure::Request));
  }
  if (origin.Host.empty()) return base::Fail(transportFailure("URL has no host", Failure::Request));
  return origin;
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string resolveLocation(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, URLDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return "";
  }
  return part(url.get(), CURLUPART_URL);
}

base::Result<Request> redirected(const Request& current, long status, const std::string& location) {
  auto from = originOf(current.URL);
  if (!from) return base::Fail(from.error());
  // An empty location, resolveLocation's sign of failure, is refused here.
  auto to = originOf(location);
  if (!to) {
    return base::Fail(
        transportFailure(base::Fmt("redirect refused: %s", to.error().Message()), Failure::Redirect));
  }
  // Only the origin is named: the rest of the address may carry anything.
  const std::string refused = base::Fmt("redirect to %s refused: ", to->Text());
  if (from->Scheme == "https" && to->Scheme == "http") {
    return base::Fail(transportFailure(refused + "it leaves https", Failure::Redirect));
  }
  Request next = current;
  next.URL = location;
  // Clearing the body has to precede the origin test: a POST answered with 303 may then go to
  // another origin as a GET, while a 307 keeps its body and is refused there.
  if (status == 301 || status == 302 || status == 303) {
    if (current.Method != "GET" && current.Method != "HEAD") next.Method = "GET";
    next.Body.clear();
  }
  if (*to != *from) {
    if (!next.Body.empty()) {
      return base::Fail(
          transportFailure(refused + "the request body would go to another origin", Failure::Redirect));
    }
    // Stream sends this request next and derives later ones from it, so dropped credentials stay
    // dropped even if a later redirect leads back to the first origin.
    std::erase_if(next.Header, [](const auto& h) { return isCredential(h.first); });
  }
  return next;
}

}  // namespace korvane::http
