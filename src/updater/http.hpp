// GET over libcurl, bounded by a context and a client time limit, with the
// updater's User-Agent. Redirects are followed over HTTP(S) only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

namespace korvane::updater {

struct HttpRequest {
  std::string URL;
  std::vector<std::string> Headers;  // "Name: value"
  std::chrono::seconds Timeout{20};
  bool AcceptEncoding = false;  // ask for (and decode) compressed bodies
  std::string CAFile;
};

// Receives the answer: Begin once with the status before any body bytes,
// then Write for every chunk. An error from either stops the transfer and is
// returned as it is.
struct HttpSink {
  std::function<base::Status(long status)> Begin;
  std::function<base::Status(std::string_view chunk)> Write;
};

// What went wrong, so callers can wrap it in their own words.
enum class HttpFailure { Request, Transport, Sink };
struct HttpError {
  HttpFailure Kind;
  base::Error Cause;
};

// Runs the request; on success returns the final status.
std::expected<long, HttpError> httpGet(const base::Context& ctx, const HttpRequest& request,
                                       const HttpSink& sink);

// Reads a whole answer of at most limit bytes (an error answer is cut there
// too, which is all its snippet needs).
struct HttpAnswer {
  long Status = 0;
  std::string Body;
};
std::expected<HttpAnswer, HttpError> httpGetBody(const base::Context& ctx, const HttpRequest& request,
                                                 std::size_t limit);

}  // namespace korvane::updater
