// The metrics fetch against the development service (HTTPS with its own CA,
// basic authentication with the built access key).
#include "gui/uptime/fetch.hpp"

#include <gtest/gtest.h>

#include "devservice/server.hpp"
#include "support/temp_dir.hpp"

namespace korvane::uptime {
namespace {

using namespace std::chrono_literals;

// Starts a TLS server for each test and points a copy of the default settings at it. Members are
// destroyed in reverse order, so the server goes before the directory that holds its certificates.
class MetricsFetch : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so no test runs with a null server_.
  void SetUp() override {
    auto started = devservice::Server::Start(
        {.TLS = true, .CertDir = certs_.Path(), .SeedFile = {}, .FeedDir = {}, .Port = 0});
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);
    settings_ = buildinfo::Default();
    settings_.StatusMetricsURL = server_->BaseURL();
    server_->SetMetrics(
        "# TYPE monitor_status gauge\n"
        "monitor_status{monitor_name=\"Web\",monitor_type=\"http\"} 1\n"
        "monitor_response_time{monitor_name=\"Web\",monitor_type=\"http\"} 41.5\n"
        "monitor_status{monitor_name=\"API\",monitor_type=\"http\"} 0\n");
  }

  // Passes the server's own CA file, which the client needs to accept a certificate that no system
  // store knows.
  base::Result<std::vector<UptimeEntry>> fetch() {
    return fetchUptimeEntries(base::Context::Background(), settings_, server_->CAFile().string());
  }

  testsupport::TempDir certs_;
  std::unique_ptr<devservice::Server> server_;
  buildinfo::Settings settings_;
};

TEST_F(MetricsFetch, ReadsTheMonitorsWithBasicAuthentication) {
  auto got = fetch();
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  // The body names Web first; the entries come back in name order.
  EXPECT_EQ((*got)[0].Name, "API");
  EXPECT_EQ((*got)[1].Name, "Web");
  EXPECT_EQ((*got)[1].Status, 1);
  EXPECT_DOUBLE_EQ((*got)[1].ResponseMs, 41.5);
  const auto requests = server_->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Path, "/metrics");
  EXPECT_TRUE(requests.back().Headers.at("authorization").starts_with("Basic "));
}

TEST_F(MetricsFetch, AWrongKeyOrAFailingServerIsAnError) {
  buildinfo::Settings wrongKey = settings_;
  // XOR with a non-zero value always changes the byte, so the key is wrong whatever the built one
  // is. The change is made on a copy, which leaves settings_ good for the requests below.
  wrongKey.StatusKeyMask[0] ^= 0x5a;
  auto refused = fetchUptimeEntries(base::Context::Background(), wrongKey, server_->CAFile().string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "uptime status: 401");

  server_->SetFault("/metrics",
                    {.Status = 503, .Body = "down", .Delay = {}, .GzipBody = {}, .Malformed = false});
  auto failed = fetch();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "uptime status: 503");

  // The loop's cancellation ends a slow request at once.
  server_->SetFault("/metrics", {.Status = 0, .Body = {}, .Delay = 5s, .GzipBody = {}, .Malformed = false});
  // The deadline of 200 ms passes long before the 5 s delay is over, so the error has to be the
  // context's and not an HTTP status.
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), 200ms);
  auto canceled = fetchUptimeEntries(ctx, settings_, server_->CAFile().string());
  ASSERT_FALSE(canceled);
  EXPECT_TRUE(canceled.error().Is(base::ErrDeadlineExceeded())) << canceled.error().Message();
}

}  // namespace
}  // namespace korvane::uptime
