/*
 * Collects a streamed response in memory by giving Stream a sink that fills one Response. Fetch is
 * FetchUntil without a stop condition.
 */
#include "http/http.hpp"

namespace korvane::http {

base::Result<Response> FetchUntil(const base::Context& ctx, const Client& client, const Request& request,
                                  const std::function<bool(const Response& soFar)>& enough) {
  Response response;
  bool headersDone = false;
  const Sink sink{[&](const Head& head) -> base::Status {
                    headersDone = true;
                    response.StatusCode = head.StatusCode;
                    response.Header = head.Header;
                    return {};
                  },
                  [&](std::string_view chunk) -> base::Result<Next> {
                    response.Body.append(chunk);
                    // The chunk is appended first, so enough sees it. An empty function means
                    // reading to the end.
                    return enough && enough(response) ? Next::Stop : Next::More;
                  },
                  nullptr};
  auto streamed = Stream(ctx, client, request, sink);
  if (streamed) return response;
  // Begin having run separates the two failures: before it there is no response to return, after
  // it the status and partial body are kept with the error.
  if (!headersDone) return base::Fail(streamed.error());
  response.BodyErr = streamed.error();
  return response;
}

base::Result<Response> Fetch(const base::Context& ctx, const Client& client, const Request& request) {
  return FetchUntil(ctx, client, request, nullptr);
}

}  // namespace korvane::http
