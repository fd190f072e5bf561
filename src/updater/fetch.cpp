/*
 * Builds the updater's HTTP clients and runs its GET requests through the shared transport,
 * turning a body that broke off into a plain error.
 */
#include "updater/fetch.hpp"

#include "updater/text.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {

http::Client updaterClient(std::chrono::seconds timeout, const std::string& caFile, std::size_t maxBody,
                           bool decompress) {
  return http::Client{timeout, caFile, kUserAgent, maxBody, decompress};
}

bool requestFailure(const base::Error& err) {
  // Errors that carry no TransportError give null here and count as not being request failures.
  const auto* t = err.As<http::TransportError>();
  return t != nullptr && t->Kind == http::Failure::Request;
}

base::Result<http::Response> getAnswer(const base::Context& ctx, const http::Client& client,
                                       const std::string& url, const http::Headers& headers) {
  auto answer = http::FetchUntil(
      ctx, client, http::Request{"GET", url, headers, ""},
      [](const http::Response& r) { return r.StatusCode != 200 && r.Body.size() >= kSnippetBytes; });
  if (!answer) return base::Fail(answer.error());
  if (answer->BodyErr) return base::Fail(*answer->BodyErr);
  return answer;
}

}  // namespace korvane::updater
