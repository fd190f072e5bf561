#include "api/transport.hpp"

#include <cctype>

#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::api {
namespace {

// The method in the form the error texts use: "Get", "Post".
std::string methodWord(const std::string& method) {
  std::string word = base::ToLowerASCII(method);
  if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return word;
}

}  // namespace

HTTPClient DefaultHTTPClient() { return HTTPClient{}; }

base::Result<Response> Do(const base::Context& ctx, const HTTPClient& client, const Request& request) {
  Request sent = request;
  bool asksEncoding = false;
  for (const auto& h : sent.Header)
    asksEncoding = asksEncoding || base::EqualFold(h.first, "Accept-Encoding");
  // Asked for here and inflated by readResponseBody, so that a body is
  // inflated exactly once whether or not we asked for it.
  if (!asksEncoding) sent.Header.emplace_back("Accept-Encoding", "gzip");

  const http::Client transport{client.Timeout, client.CAFile, "", kMaxResponseBody, false};
  auto response = http::Fetch(ctx, transport, sent);
  const std::string prefix = base::Fmt("%s %q", methodWord(request.Method), request.URL);
  if (!response) return base::Fail(base::Errorf("%s: %w", prefix, response.error()));
  if (response->BodyErr) response->BodyErr = base::Errorf("%s: %w", prefix, *response->BodyErr);
  return response;
}

}  // namespace korvane::api
