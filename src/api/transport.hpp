// One HTTP exchange over libcurl, bounded by the client's overall time limit
// and by a Context that ends the transfer as soon as it is done.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

namespace korvane::api {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The HTTP client's settings. Proxies come from the standard environment
// variables (http_proxy, https_proxy, no_proxy, ...).
struct HTTPClient {
  std::chrono::milliseconds Timeout{10000};  // overall limit per request
  // Trust only this CA file instead of the system roots; for tests against a
  // local certificate authority. The product leaves it empty.
  std::string CAFile;
};

// The client every caller uses: 10 seconds, system roots.
HTTPClient DefaultHTTPClient();

struct Request {
  std::string Method;
  std::string URL;
  Headers Header;
  std::string Body;
};

struct Response {
  int StatusCode = 0;
  Headers Header;  // as received, from the last response of the exchange
  std::string Body;
  // Set when the transfer broke after the headers had arrived: the body is
  // incomplete and reading it fails with this error.
  std::optional<base::Error> BodyErr;

  // The first value of the header, matched without regard to letter case.
  std::string Get(std::string_view name) const;
};

// What libcurl reported for a failed transfer, kept on the transport error.
struct TransportError {
  int CurlCode = 0;  // CURLcode
  int OSErrno = 0;   // the operating system's error, 0 when unknown
};

// Sends the request. A failure before the response's headers arrive is a
// transport error: the context's error (wrapped, so Is() finds it) when the
// context ended, else an error carrying a TransportError. Any thread.
base::Result<Response> Do(const base::Context& ctx, const HTTPClient& client, const Request& request);

}  // namespace korvane::api
