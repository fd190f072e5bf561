// The backend's HTTP exchanges: the shared transport with the backend's
// limits, and error texts that name the request ("Get \"URL\": ...").
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "base/context.hpp"
#include "base/error.hpp"
#include "http/http.hpp"

namespace korvane::api {

using Headers = http::Headers;
using Request = http::Request;
using Response = http::Response;
using TransportError = http::TransportError;

// The most bytes a backend body may have, as received and once inflated.
inline constexpr std::size_t kMaxResponseBody = http::kDefaultMaxBody;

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

// Sends the request, asking for gzip (readResponseBody inflates it). A
// failure before the response's headers are complete is a transport error:
// the context's error (wrapped, so Is() finds it) when the context ended,
// else an error carrying a TransportError. Any thread.
base::Result<Response> Do(const base::Context& ctx, const HTTPClient& client, const Request& request);

}  // namespace korvane::api
