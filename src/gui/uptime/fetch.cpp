/*
 * Downloads the metrics text in one blocking request and hands the body to parseUptimeMetrics.
 * Each step returns its error at once, so the caller gets either the full parsed list or the first
 * failure.
 */
#include "gui/uptime/fetch.hpp"

#include "base/base64.hpp"
#include "api/uptime_key.hpp"
#include "base/format.hpp"
#include "http/http.hpp"

namespace korvane::uptime {

base::Result<std::vector<UptimeEntry>> fetchUptimeEntries(const base::Context& ctx,
                                                          const buildinfo::Settings& settings,
                                                          const std::string& caFile) {
  // Done first, so without a key no request is sent.
  auto key = api::decryptUptimeKey(settings);
  if (!key) return base::Fail(key.error());
  http::Request request{
      .Method = "GET", .URL = settings.StatusMetricsURL + "/metrics", .Header = {}, .Body = {}};
  // Basic credentials are user:password in Base64; the leading colon stands for the empty user
  // name.
  request.Header.emplace_back("Authorization", "Basic " + base::Base64Encode(":" + *key, base::Base64Variant{}));
  const http::Client client{.Timeout = kMetricsTimeout,
                            .CAFile = caFile,
                            .UserAgent = {},
                            .MaxBody = http::kDefaultMaxBody,
                            .Decompress = true};
  auto response = http::Fetch(ctx, client, request);
  if (!response) return base::Fail(response.error());
  if (response->StatusCode < 200 || response->StatusCode > 299) {
    return base::Fail(base::Fmt("uptime status: %d", response->StatusCode));
  }
  // Must come before parsing: a body cut off halfway could still parse, and the monitors in its
  // lost part would silently be missing.
  if (response->BodyErr) return base::Fail(*response->BodyErr);
  return parseUptimeMetrics(response->Body);
}

}  // namespace korvane::uptime
