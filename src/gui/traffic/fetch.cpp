#include "gui/traffic/fetch.hpp"

#include "base/format.hpp"
#include "gui/traffic/stats_json.hpp"

namespace korvane::traffic {

base::Result<std::string> fetchJSON(const base::Context& ctx, const http::Client& client,
                                    const std::string& url, std::string_view secret) {
  http::Request request{.Method = "GET", .URL = url, .Header = {}, .Body = {}};
  if (!secret.empty()) request.Header.emplace_back("Authorization", "Bearer " + std::string(secret));
  const auto ok = [](int code) { return code >= 200 && code <= 299; };
  // /traffic never ends: stop at the first complete value (or at a body
  // that cannot begin one, or an answer whose body is not wanted).
  FirstJSONValue first;
  auto response = http::FetchUntil(ctx, client, request, [&](const http::Response& soFar) {
    if (!ok(soFar.StatusCode)) return true;
    auto length = first.Scan(soFar.Body);
    return !length || length->has_value();
  });
  if (!response) return base::Fail(response.error());
  if (!ok(response->StatusCode)) return base::Fail(base::Fmt("http %d", response->StatusCode));
  auto length = first.Scan(response->Body);
  if (!length) return base::Fail(length.error());
  if (!length->has_value()) {
    if (response->BodyErr) return base::Fail(*response->BodyErr);
    return base::Fail("unexpected end of JSON input");
  }
  response->Body.resize(**length);
  return std::move(response->Body);
}

base::Result<TrafficStats> fetchTrafficStats(const base::Context& ctx, std::string_view addr,
                                             std::string_view secret) {
  const http::Client client{.Timeout = kStatsTimeout,
                            .CAFile = {},
                            .UserAgent = {},
                            .MaxBody = http::kDefaultMaxBody,
                            .Decompress = false};
  auto traffic = fetchJSON(ctx, client, base::Fmt("http://%s/traffic", addr), secret);
  if (!traffic) return base::Fail(traffic.error());
  auto rates = parseTrafficResp(*traffic);
  if (!rates) return base::Fail(rates.error());
  auto connections = fetchJSON(ctx, client, base::Fmt("http://%s/connections", addr), secret);
  if (!connections) return base::Fail(connections.error());
  auto totals = parseConnectionsResp(*connections);
  if (!totals) return base::Fail(totals.error());
  return TrafficStats{rates->up, rates->down, totals->uploadTotal, totals->downloadTotal};
}

}  // namespace korvane::traffic
