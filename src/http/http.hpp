// HTTP requests over libcurl, for every part of the program that talks to a
// server. A transfer is bounded by a Context (its end stops the transfer at
// once), by the client's overall time limit and by a limit on the body.
// Redirects are followed here, not by libcurl: a request body or credentials
// never go to another origin, and https never drops to http.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

namespace korvane::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The first value of name, letter case ignored; "" when absent.
std::string HeaderValue(const Headers& headers, std::string_view name);

struct Request {
  std::string Method;  // "GET", "POST", ...
  std::string URL;     // http or https
  Headers Header;
  std::string Body;
};

inline constexpr std::size_t kDefaultMaxBody = 16 << 20;

// Proxies come from the standard environment variables (http_proxy,
// https_proxy, no_proxy, ...); loopback addresses never use one.
struct Client {
  std::chrono::milliseconds Timeout{10000};  // the whole exchange, redirects included; 0: none
  // Trust only this PEM file instead of the system roots (a local
  // certificate authority in tests and demos).
  std::string CAFile;
  std::string UserAgent;  // empty: no User-Agent header
  // The most body bytes a response may have; more is "response too large".
  // With Decompress the limit counts decoded bytes.
  std::size_t MaxBody = kDefaultMaxBody;
  // Ask for compressed bodies and hand on the decoded bytes. Without it the
  // body is handed on exactly as it arrived.
  bool Decompress = false;
};

// The final response's status line and headers.
struct Head {
  int StatusCode = 0;
  Headers Header;
  std::int64_t ContentLength = -1;  // as announced; -1 when unknown
};

enum class Next { More, Stop };

// Receives a streamed response. An error from a callback ends the transfer
// and is returned as it is; Next::Stop ends it as a success.
struct Sink {
  // Once, when the final response's headers are complete.
  std::function<base::Status(const Head& head)> Begin;
  // Every piece of the body, in order.
  std::function<base::Result<Next>(std::string_view chunk)> Write;
  // After each piece: body bytes so far and the announced length (-1 when
  // unknown or when the body is decoded).
  std::function<void(std::int64_t received, std::int64_t total)> Progress;
};

enum class Failure {
  Request,   // unusable address or method: nothing was sent
  Network,   // connecting, TLS, sending, receiving, time limit, an answer that is not HTTP
  Closed,    // the connection closed before the response's headers were complete
  TooLarge,  // the body passed the client's limit
  Redirect,  // a redirect that is refused
};

// Kept on every transport failure, so callers can classify it.
struct TransportError {
  Failure Kind = Failure::Network;
  int CurlCode = 0;  // CURLcode, 0 when libcurl reported none
  int OSErrno = 0;   // the operating system's error, 0 when unknown
};

// Sends the request and streams the final response into sink. Failures: the
// context's own error when it ended first, a sink's error as it is, else an
// error carrying a TransportError. Any thread.
base::Status Stream(const base::Context& ctx, const Client& client, const Request& request, const Sink& sink);

struct Response {
  int StatusCode = 0;
  Headers Header;  // from the final response
  std::string Body;
  // Set when the transfer broke after the headers were complete: the body
  // is incomplete and reading it fails with this error.
  std::optional<base::Error> BodyErr;

  std::string Get(std::string_view name) const { return HeaderValue(Header, name); }
};

// Sends the request and reads the whole response. A failure before the
// headers are complete is an error as for Stream; a later one is BodyErr.
// Any thread.
base::Result<Response> Fetch(const base::Context& ctx, const Client& client, const Request& request);

// As Fetch, but the transfer ends, as a success, as soon as enough(the
// response so far) is true after a piece of the body: for answers that never
// end (a stream of JSON lines), or whose start is all that is needed.
base::Result<Response> FetchUntil(const base::Context& ctx, const Client& client, const Request& request,
                                  const std::function<bool(const Response& soFar)>& enough);

}  // namespace korvane::http
