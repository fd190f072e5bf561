#include "devservice/server.hpp"

#include <gtest/gtest.h>

#include "api/body.hpp"
#include "api/transport.hpp"
#include "api/uptime_key.hpp"
#include "base/base64.hpp"
#include "support/temp_dir.hpp"

namespace korvane::devservice {
namespace {

using namespace std::chrono_literals;

class DevServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.CertDir = dir.Path();
    auto s = Server::Start(o);
    ASSERT_TRUE(s) << s.error().Message();
    server = std::move(*s);
    client.CAFile = server->CAFile().string();
  }

  api::Response get(const std::string& path, api::Headers headers = {}) {
    auto r = api::Do(base::Context::Background(), client,
                     {"GET", server->BaseURL() + path, std::move(headers), ""});
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : api::Response{};
  }
  api::Response post(const std::string& path, std::string body, api::Headers headers = {}) {
    auto r = api::Do(base::Context::Background(), client,
                     {"POST", server->BaseURL() + path, std::move(headers), std::move(body)});
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : api::Response{};
  }
  static std::string body(const api::Response& r) {
    return api::readResponseBody(&r).value_or("<unreadable>");
  }

  testsupport::TempDir dir;
  std::unique_ptr<Server> server;
  api::HTTPClient client;
};

TEST_F(DevServiceTest, ServesHTTPSWithItsOwnCAOnLoopback) {
  EXPECT_EQ(server->BaseURL(), "https://127.0.0.1:" + std::to_string(server->Port()));
  EXPECT_EQ(server->CAFile(), dir.Path() / "ca.pem");
  EXPECT_EQ(get("/api/v1/pricing").StatusCode, 200);
  // Without the CA the certificate is not trusted.
  auto untrusted = api::Do(base::Context::Background(), api::DefaultHTTPClient(),
                           {"GET", server->BaseURL() + "/api/v1/pricing", {}, ""});
  EXPECT_FALSE(untrusted);
}

TEST_F(DevServiceTest, MetricsNeedTheBuiltKey) {
  EXPECT_EQ(get("/metrics").StatusCode, 401);
  EXPECT_EQ(get("/metrics", {{"Authorization", "Basic " + base::Base64Encode(":wrong", {})}}).StatusCode,
            401);
  auto key = api::decryptUptimeKey();
  ASSERT_TRUE(key);
  api::Headers auth{{"Authorization", "Basic " + base::Base64Encode(":" + *key, {})}};
  auto ok = get("/metrics", auth);
  ASSERT_EQ(ok.StatusCode, 200);
  std::string text = body(ok);
  EXPECT_NE(text.find("monitor_status{monitor_name=\"Frankfurt\""), std::string::npos) << text;
  EXPECT_NE(text.find("monitor_response_time{monitor_name=\"Frankfurt\",monitor_type=\"http\","
                      "monitor_url=\"https://Frankfurt.test\"} 42.5\n"),
            std::string::npos)
      << text;

  server->SetMetrics("monitor_status{monitor_name=\"A\"} 3\n");
  EXPECT_EQ(body(get("/metrics", auth)), "monitor_status{monitor_name=\"A\"} 3\n");
}

TEST_F(DevServiceTest, AccountsFlow) {
  auto created = post("/api/v1/user/signup", R"({"username":"carol","password":"carol-pw"})");
  ASSERT_EQ(created.StatusCode, 200) << body(created);
  EXPECT_EQ(post("/api/v1/user/signup", R"({"username":"carol","password":"carol-pw"})").StatusCode, 406);
  EXPECT_EQ(post("/api/v1/user/signup", R"({"username":"dave","password":"123"})").StatusCode, 400);
  EXPECT_EQ(post("/api/v1/user/login", R"({"username":"carol","password":"nope"})").StatusCode, 400);
  auto login = post("/api/v1/user/login", R"({"username":"carol","password":"carol-pw"})");
  ASSERT_EQ(login.StatusCode, 200);
  std::string loginBody = body(login);
  auto at = loginBody.find("\"token\":\"");
  ASSERT_NE(at, std::string::npos);
  std::string token = loginBody.substr(at + 9, loginBody.find('"', at + 9) - at - 9);
  EXPECT_NE(body(created).find(token), std::string::npos);  // the sign-up token stays valid

  api::Headers bearer{{"Authorization", "Bearer " + token}};
  auto profile = get("/api/v1/profile", bearer);
  EXPECT_EQ(profile.StatusCode, 200);
  EXPECT_NE(body(profile).find("\"subId\":\"sub-carol\""), std::string::npos);
  EXPECT_EQ(get("/api/v1/profile").StatusCode, 401);

  auto pay = post("/api/v1/create-payment", R"({"planId":"basic-30","username":"carol"})", bearer);
  ASSERT_EQ(pay.StatusCode, 200);
  EXPECT_NE(body(pay).find("\"payment_link\":\"https://127.0.0.1:"), std::string::npos) << body(pay);
  EXPECT_EQ(post("/api/v1/create-payment", R"({"planId":"none","username":"carol"})", bearer).StatusCode,
            400);
  EXPECT_EQ(post("/api/v1/create-payment", R"({"planId":"basic-30","username":"demo"})", bearer).StatusCode,
            403);
}

TEST_F(DevServiceTest, FaultsApplyByLongestPrefix) {
  Fault broad;
  broad.Status = 500;
  broad.Body = "broad";
  Fault narrow;
  narrow.Status = 418;
  narrow.Body = "narrow";
  server->SetFault("/api/", broad);
  server->SetFault("/api/v1/pricing", narrow);
  auto p = get("/api/v1/pricing");
  EXPECT_EQ(p.StatusCode, 418);
  EXPECT_EQ(body(p), "narrow");
  EXPECT_EQ(get("/api/v1/profile").StatusCode, 500);
  EXPECT_EQ(get("/metrics").StatusCode, 401);  // outside both prefixes

  Fault gz;
  gz.GzipBody = Fault::Gzip::WithHeader;
  gz.Status = 200;
  gz.Body = "{\"x\":1}";
  server->SetFault("/api/v1/pricing", gz);
  auto g = get("/api/v1/pricing");
  EXPECT_EQ(g.Get("Content-Encoding"), "gzip");
  EXPECT_EQ(body(g), "{\"x\":1}");  // one layer, even though the client accepts gzip

  // The route's own body, which the server compressed itself (brotli, when
  // the client offers it), is gzipped once too.
  Fault routeBody;
  routeBody.GzipBody = Fault::Gzip::WithHeader;
  server->SetFault("/api/v1/pricing", routeBody);
  auto r = get("/api/v1/pricing", {{"Accept-Encoding", "br, gzip"}});
  EXPECT_EQ(r.Get("Content-Encoding"), "gzip");
  EXPECT_NE(body(r).find("\"data\""), std::string::npos) << body(r);

  server->ClearFault("/api/v1/pricing");
  EXPECT_EQ(get("/api/v1/pricing").StatusCode, 500);
  server->ClearFaults();
  EXPECT_EQ(get("/api/v1/pricing").StatusCode, 200);
}

TEST(DevServiceFeed, FaultsReachTheReleaseFeedToo) {
  testsupport::TempDir dir;
  Options o;
  o.TLS = false;
  o.FeedDir = dir.Path();
  auto server = Server::Start(o);
  ASSERT_TRUE(server) << server.error().Message();
  Fault busy;
  busy.Status = 503;
  busy.Body = "busy";
  (*server)->SetFault("/repos/", busy);
  auto r = api::Do(base::Context::Background(), api::DefaultHTTPClient(),
                   {"GET", (*server)->BaseURL() + "/repos/Korvane/APP/releases/latest", {}, ""});
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->StatusCode, 503);
  EXPECT_EQ(api::readResponseBody(&*r).value_or(""), "busy");
}

TEST_F(DevServiceTest, StopEndsADelayedAnswer) {
  Fault slow;
  slow.Delay = 30s;
  server->SetFault("/", slow);
  std::thread caller([this] {
    api::HTTPClient c = client;
    (void)api::Do(base::Context::Background(), c, {"GET", server->BaseURL() + "/api/v1/pricing", {}, ""});
  });
  std::this_thread::sleep_for(200ms);
  auto start = std::chrono::steady_clock::now();
  server->Stop();
  caller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(DevServiceSeed, BadSeedFileFailsToStart) {
  testsupport::TempDir dir;
  dir.Write("seed.json", "{not json");
  Options o;
  o.TLS = false;
  o.SeedFile = dir.Path() / "seed.json";
  EXPECT_FALSE(Server::Start(o));
  o.SeedFile = dir.Path() / "missing.json";
  EXPECT_FALSE(Server::Start(o));
}

}  // namespace
}  // namespace korvane::devservice
