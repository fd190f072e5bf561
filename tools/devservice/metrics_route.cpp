#include "devservice/metrics_route.hpp"

#include <httplib.h>
#include <openssl/crypto.h>

#include "base/base64.hpp"
#include "base/format.hpp"

namespace korvane::devservice {

std::string RenderMetrics(const std::vector<Monitor>& monitors) {
  std::string out =
      "# HELP monitor_status Monitor Status (1 = UP, 0 = DOWN, 2 = PENDING, 3 = MAINTENANCE)\n"
      "# TYPE monitor_status gauge\n";
  auto labels = [](const Monitor& m) {
    return base::Fmt("{monitor_name=\"%s\",monitor_type=\"http\",monitor_url=\"https://%s.test\"}", m.Name,
                     m.Name);
  };
  for (const Monitor& m : monitors) out += base::Fmt("monitor_status%s %d\n", labels(m), m.Status);
  out +=
      "# HELP monitor_response_time Monitor Response Time (ms)\n"
      "# TYPE monitor_response_time gauge\n";
  for (const Monitor& m : monitors) out += base::Fmt("monitor_response_time%s %v\n", labels(m), m.ResponseMs);
  return out;
}

void RegisterMetrics(httplib::Server& server, std::string key, std::function<std::string()> body) {
  // Basic credentials are standard, padded base64.
  std::string expected = "Basic " + base::Base64Encode(":" + key, {});
  server.Get("/metrics", [expected, body](const httplib::Request& req, httplib::Response& res) {
    std::string got = req.get_header_value("Authorization");
    bool ok = got.size() == expected.size() && CRYPTO_memcmp(got.data(), expected.data(), got.size()) == 0;
    if (!ok) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"metrics\"");
      res.set_content("Unauthorized", "text/plain");
      return;
    }
    res.set_content(body(), "text/plain; version=0.0.4");
  });
}

}  // namespace korvane::devservice
