/*
 * Drives the API client against servers on loopback and checks the bytes it sends, the data it
 * decodes and the error type that each kind of failure yields. Tests of normal behaviour start a
 * Service, whose server records the requests it gets and can be told through SetFault how to
 * answer a path. Tests that need exact wire bytes, such as cut headers or wrong encodings, use a
 * RawServer with a fixed reply instead. A fault has to be set before the call it should affect,
 * and recorded requests are read after the call returns. A non-success status surfaces as
 * HTTPError, a broken connection as TransportError, and a context's end as the matching base
 * error.
 */
#include "api/client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/body.hpp"
#include "api/config_items.hpp"
#include "api/http_error.hpp"
#include "devservice/gzip.hpp"
#include "fixture.hpp"
#include "support/log_capture.hpp"

namespace korvane::api {
namespace {

using namespace std::chrono_literals;
using testing::answer;
using testing::kAliceToken;
using testing::RawServer;
using testing::Service;

// Carries no deadline of its own; tests that need a time limit or a cancel derive a context from
// it.
const base::Context bg = base::Context::Background();

TEST(ClientIntegration, LoginSendsLowerCasedNameAndReturnsToken) {
  Service svc;
  auto resp = svc.NewClient().Login(bg, "Alice", "pw-alice-1");
  ASSERT_TRUE(resp) << resp.error().Message();
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both operands on failure, and with
  // them the token.
  EXPECT_TRUE(resp->Data.Token == kAliceToken);
  EXPECT_EQ(resp->Data.Username, "alice");
  auto sent = svc->Requests();
  // ASSERT rather than EXPECT: the lines below index sent[0], which must not run on an empty list.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Method, "POST");
  EXPECT_EQ(sent[0].Path, "/api/v1/user/login");
  EXPECT_EQ(sent[0].Headers["content-type"], "application/json");
  // The exact text fixes the member order too. The name typed as "Alice" arrives in lower case
  // while the password goes out unchanged.
  EXPECT_EQ(sent[0].Body, R"({"username":"alice","password":"pw-alice-1"})");
  EXPECT_EQ(sent[0].Headers.count("user-agent"), 0u);
}

TEST(ClientIntegration, NoSecretReachesTheLog) {
  // Created before the service and the client so that lines logged while they start are captured
  // as well.
  testsupport::LogCapture log;
  Service svc;
  Client c = svc.NewClient();
  ASSERT_TRUE(c.Login(bg, "alice", "pw-alice-1"));
  ASSERT_TRUE(c.GetProfile(bg, kAliceToken));
  // The two failing calls matter as much as the two good ones, since error paths are where a
  // request or its credentials could end up in a message.
  EXPECT_FALSE(c.Login(bg, "alice", "pw-wrong-2"));
  EXPECT_FALSE(c.GetProfile(bg, "pw-bad-token"));
  for (const std::string& line : log.Lines()) {
    // Both passwords and the bad token start with "pw-", so one search covers the three. The valid
    // token lacks that prefix and needs the search below.
    EXPECT_EQ(line.find("pw-"), std::string::npos);
    EXPECT_EQ(line.find(kAliceToken), std::string::npos);
  }
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied into old_ before setenv runs, because the pointer from getenv may no
  // longer be valid once the variable changes. The last argument of setenv makes it overwrite an
  // existing value.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist before is removed again rather than left empty, since programs
  // can tell the two apart.
  ~ScopedEnv() { old_ ? (void)setenv(name_, old_->c_str(), 1) : (void)unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  // No value means that the variable was unset, which differs from a variable set to an empty
  // text.
  std::optional<std::string> old_;
};

TEST(ClientIntegration, ProxyFromTheEnvironmentButNotForLoopback) {
  // The body {"data":[]} is 11 bytes long, matching Content-Length, and decodes to an empty plan
  // list. That emptiness is what tells a proxied answer from the service's own.
  RawServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"data\":[]}", RawServer::Ending::Close);
  ScopedEnv env("http_proxy", proxy.URL());
  // Replaces any exclusion list inherited from the test environment, which could otherwise keep
  // requests away from the proxy.
  ScopedEnv none("no_proxy", "");
  // The top-level domain "invalid" is reserved and never resolves, so this call can succeed only
  // if the proxy took the request.
  auto viaProxy = Client{"http://backend.invalid"}.GetPricing(bg);
  EXPECT_TRUE(viaProxy) << viaProxy.error().Message();

  // Plain HTTP is needed here: http_proxy applies to http URLs, so a TLS service would bypass the
  // proxy for another reason and prove nothing.
  Service direct(false);
  auto local = Client{direct->BaseURL()}.GetPricing(bg);
  ASSERT_TRUE(local) << local.error().Message();
  EXPECT_EQ(local->Data.size(), 1u);  // the service's plans, not the proxy's empty list
}

// 127.0.0.2 is loopback too, but not on the list of names that always go
// direct, so it shows whether the proxy was used.
TEST(ClientIntegration, NoProxyStarMeansEveryHost) {
  RawServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"data\":[]}", RawServer::Ending::Close);
  const std::string direct = R"({"data":[{"id":"direct"}]})";
  // The last argument is the address to listen on. Its list holds one plan, against none from the
  // proxy, so the size of the result shows who answered.
  RawServer target(
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(direct.size()) + "\r\n\r\n" + direct,
      RawServer::Ending::Close, "127.0.0.2");
  ScopedEnv env("http_proxy", proxy.URL());
  // A lone star, with or without blanks around it, turns the proxy off for this host. A list that
  // names only another host leaves it on.
  for (auto [noProxy, viaProxy] :
       {std::pair{"*", false}, std::pair{" * ", false}, std::pair{"example.test", true}}) {
    SCOPED_TRACE(noProxy);
    ScopedEnv list("no_proxy", noProxy);
    auto r = Client{target.URL()}.GetPricing(bg);
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->Data.size(), viaProxy ? 0u : 1u);
  }
  // Of the three rounds only "example.test" goes through the proxy; the two star rounds reach the
  // target directly. The counts confirm it apart from the decoded data.
  EXPECT_EQ(proxy.Connections(), 1);
  EXPECT_EQ(target.Connections(), 2);
}

TEST(ClientIntegration, PlainHTTPWorksToo) {
  Service svc(false);
  Client c{svc->BaseURL()};
  auto pricing = c.GetPricing(bg);
  ASSERT_TRUE(pricing) << pricing.error().Message();
  ASSERT_EQ(pricing->Data.size(), 1u);
  EXPECT_EQ(pricing->Data[0].ID, "basic-30");
  // This is 50 GiB (50 * 1073741824), more than 32 bits can hold, so it also shows that the field
  // is not narrowed.
  EXPECT_EQ(pricing->Data[0].Bandwidth, 53687091200);
  EXPECT_TRUE(pricing->Data[0].IsActive);
}

// Which statuses count as success differs per request.
TEST(ClientIntegration, AcceptedStatusRanges) {
  const std::string tokenBody = R"({"success":true,"data":{"token":"t-1","username":"alice"}})";
  const std::string profileBody = R"({"data":{"profile":{"totalGB":1},"links":[]}})";
  // The cases sit at the edges of the ranges: login takes 200 but not 201, signup takes 299 but
  // not 300, and the profile also takes 202.
  struct Case {
    const char* path;
    int status;
    bool ok;
  } cases[] = {
      {"/api/v1/user/login", 200, true},   {"/api/v1/user/login", 201, false},
      {"/api/v1/user/signup", 201, true},  {"/api/v1/user/signup", 299, true},
      {"/api/v1/user/signup", 300, false}, {"/api/v1/profile", 202, true},
      {"/api/v1/profile", 401, false},     {"/api/v1/pricing", 500, false},
  };
  Service svc;
  Client c = svc.NewClient();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.path) + " " + std::to_string(k.status));
    std::string path = k.path;
    // The body has to be one the request can decode, or an accepted status would still fail for
    // another reason. Both paths with "user" in them need a token, the profile needs its own
    // shape, and pricing gets an empty list.
    svc->SetFault(path, answer(k.status, path.find("user") != std::string::npos
                                             ? tokenBody
                                             : (path == "/api/v1/profile" ? profileBody : R"({"data":[]})")));
    // The four calls return different result types, so each outcome is reduced to a Status that
    // the checks below can share.
    base::Status st;
    if (path == "/api/v1/user/login") {
      auto r = c.Login(bg, "alice", "x");
      st = r ? base::Status() : base::Fail(r.error());
    } else if (path == "/api/v1/user/signup") {
      auto r = c.Signup(bg, "alice", "x");
      st = r ? base::Status() : base::Fail(r.error());
    } else if (path == "/api/v1/profile") {
      auto r = c.GetProfile(bg, "t-1");
      st = r ? base::Status() : base::Fail(r.error());
    } else {
      auto r = c.GetPricing(bg);
      st = r ? base::Status() : base::Fail(r.error());
    }
    EXPECT_EQ(st.has_value(), k.ok);
    if (!k.ok) {
      const HTTPError* he = st.error().As<HTTPError>();
      ASSERT_NE(he, nullptr) << st.error().Message();
      EXPECT_EQ(he->StatusCode, k.status);
      // The whole body appears in the message here because these bodies are short; a long one is
      // cut, as the test of oversized bodies shows.
      EXPECT_EQ(st.error().Message(), "http " + std::to_string(k.status) + ": " + he->Body);
    }
    svc->ClearFaults();
  }
}

TEST(ClientIntegration, TokenlessAnswersFailWithTheBackendsReason) {
  Service svc;
  Client c = svc.NewClient();
  // A 200 without a token member. The body offers no message either, so the client falls back to
  // its own reason, "empty token".
  svc->SetFault("/api/v1/user/login", answer(200, R"({"success":true,"data":{"username":"alice"}})"));
  auto r = c.Login(bg, "alice", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "login failed: empty token");

  // An empty token counts as a missing one, and the backend's text replaces the default reason.
  // Member names match in any letter case: "Message" here, "DATA" and "Token" in the last answer.
  svc->SetFault("/api/v1/user/signup", answer(200, R"({"Message":"name reserved","data":{"token":""}})"));
  auto s = c.Signup(bg, "alice", "x");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "signup failed: name reserved");

  // "success" plays no part once a token is there.
  svc->SetFault("/api/v1/user/login", answer(200, R"({"success":false,"DATA":{"Token":"t-2"}})"));
  auto ok = c.Login(bg, "alice", "x");
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_FALSE(ok->Success);
  EXPECT_FALSE(ok->Data.Token.empty());
}

TEST(ClientIntegration, RealBackendErrorsAreHTTPErrors) {
  Service svc;
  // No fault is set, so these answers come from the service's own checks: 400 for a wrong
  // password, 401 for an unknown token.
  auto r = svc.NewClient().Login(bg, "alice", "wrong");
  ASSERT_FALSE(r);
  ASSERT_NE(r.error().As<HTTPError>(), nullptr);
  EXPECT_EQ(r.error().As<HTTPError>()->StatusCode, 400);
  auto p = svc.NewClient().GetProfile(bg, "not-a-token");
  ASSERT_FALSE(p);
  ASSERT_NE(p.error().As<HTTPError>(), nullptr);
  EXPECT_EQ(p.error().As<HTTPError>()->StatusCode, 401);
}

TEST(ClientIntegration, ProfileDecodesAndItsLinksBecomeServers) {
  Service svc;
  auto p = svc.NewClient().GetProfile(bg, kAliceToken);
  ASSERT_TRUE(p) << p.error().Message();
  const ProfileData& prof = p->Data.Profile;
  // The LL suffix is needed, as 10 << 30 does not fit in a 32-bit int.
  EXPECT_EQ(prof.TotalGB, 10LL << 30);
  EXPECT_EQ(prof.Traffic.Total, 6LL << 30);
  EXPECT_EQ(prof.Email, "alice@example.test");
  EXPECT_EQ(prof.SubID, "sub-alice");
  EXPECT_TRUE(prof.Enable);
  EXPECT_GT(prof.ExpiryTime, 0);
  // The service gzipped the JSON because the client asked for it.
  EXPECT_EQ(svc->Requests().back().Headers["accept-encoding"], "gzip");
  // rfind with position 0 looks only at the start of the text, so this is a prefix test; the same
  // form is used on error messages below.
  EXPECT_EQ(svc->Requests().back().Headers["authorization"].rfind("Bearer ", 0), 0u);

  auto [items, names] = ConfigItemsFromLinks(p->Data.Links);
  ASSERT_EQ(items.size(), 3u);
  // The second item is called "Config 3" because the default name counts positions in the full
  // link list, including entries that are skipped.
  EXPECT_EQ(names, (std::vector<std::string>{"Frankfurt Main", "Config 3", "Broken"}));
  EXPECT_EQ(items[0].ID.size(), 64u);
  EXPECT_EQ(items[1].ID.size(), 64u);
  // A link that does not parse stays in the list with its name and text, and its empty ID marks
  // it.
  EXPECT_EQ(items[2].ID, "");
  EXPECT_EQ(items[2].Link, "not a link#Broken");
}

TEST(ClientIntegration, WrongTypesAndBrokenBodiesFailDecoding) {
  struct Case {
    const char* name;
    devservice::Fault fault;
  } cases[] = {
      {"fractional totalGB", answer(200, R"({"data":{"profile":{"totalGB":1.5}}})")},
      {"text for integer", answer(200, R"({"data":{"profile":{"expiryTime":"1"}}})")},
      {"number for text", answer(200, R"({"data":{"links":[1]}})")},
      {"malformed",
       [] {
         // The lambda is called on the spot, which lets a Fault with a single changed member stand
         // inside the table.
         devservice::Fault f;
         f.Malformed = true;
         return f;
       }()},
      {"gzip without Content-Encoding",
       [] {
         devservice::Fault f;
         // Without the header the client must not inflate the body, so the gzip bytes reach the
         // JSON decoder and fail there.
         f.GzipBody = devservice::Fault::Gzip::WithoutHeader;
         return f;
       }()},
  };
  Service svc;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    svc->SetFault("/api/v1/profile", k.fault);
    auto p = svc.NewClient().GetProfile(bg, kAliceToken);
    ASSERT_FALSE(p);
    // Only the prefix is fixed; the rest is the detail of the particular decoding failure and
    // differs between cases.
    EXPECT_EQ(p.error().Message().rfind("decode error: ", 0), 0u) << p.error().Message();
  }
}

TEST(ClientIntegration, GzipDeclaredByTheServerIsDecodedOnce) {
  Service svc;
  devservice::Fault f;
  // If both the HTTP layer and the body reader inflated the body, the second would find JSON
  // instead of gzip data and fail.
  f.GzipBody = devservice::Fault::Gzip::WithHeader;
  svc->SetFault("/api/v1/profile", f);
  auto p = svc.NewClient().GetProfile(bg, kAliceToken);
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->Data.Profile.Email, "alice@example.test");
}

TEST(ClientIntegration, GzipHeaderInMixedCaseWithBlanks) {
  // The compressed bytes may contain zeros; building the reply from std::string and size() keeps
  // them and gives the right Content-Length.
  std::string body = devservice::GzipCompress(R"({"data":[{"id":"p","name":"Plan"}]})");
  RawServer raw("HTTP/1.1 200 OK\r\nContent-Encoding:  \tGZip \r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                RawServer::Ending::Close);
  Client c{raw.URL()};
  auto r = c.GetPricing(bg);
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_EQ(r->Data.size(), 1u);
  EXPECT_EQ(r->Data[0].Name, "Plan");
}

TEST(ClientIntegration, BodyReaderFailures) {
  EXPECT_EQ(readResponseBody(nullptr).error().Message(), "empty response body");
  // The header promises gzip but the body has no gzip header, so the failure comes from opening
  // the stream, before anything is read.
  Response notGzip{200, {{"Content-Encoding", "gzip"}}, "plain text, not gzip", std::nullopt};
  auto r = readResponseBody(&notGzip);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message().rfind("open gzip response: ", 0), 0u) << r.error().Message();
  std::string gz = devservice::GzipCompress(std::string(1000, 'x'));
  // A gzip stream ends in an 8-byte trailer, so dropping 12 bytes also removes 4 bytes of
  // compressed data. The start is intact: opening succeeds and the error moves to reading.
  Response cut{200, {{"content-encoding", "gzip"}}, gz.substr(0, gz.size() - 12), std::nullopt};
  r = readResponseBody(&cut);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message().rfind("read response body: ", 0), 0u) << r.error().Message();
}

// A 401 cut off inside its headers must not end the stored session.
TEST(ClientIntegration, RepliesCutInsideTheHeadersAreNotAnswers) {
  // The first reply stops before the status line ends, the second in the middle of a header. Both
  // already show 401, which must not be taken as an answer.
  for (const char* reply : {"HTTP/1.1 401 Unauthorized", "HTTP/1.1 401 Unauthorized\r\nContent-Type: appl"}) {
    SCOPED_TRACE(reply);
    RawServer raw(reply, RawServer::Ending::Close);
    auto p = Client{raw.URL()}.GetProfile(bg, kAliceToken);
    ASSERT_FALSE(p);
    // With no HTTPError in the chain, a caller that looks for status 401 finds none and sees a
    // connection failure instead.
    EXPECT_EQ(p.error().As<HTTPError>(), nullptr) << p.error().Message();
    ASSERT_NE(p.error().As<TransportError>(), nullptr);
    EXPECT_EQ(p.error().As<TransportError>()->Kind, http::Failure::Closed);
    EXPECT_EQ(p.error().Message(), "Get \"" + raw.URL() + "/api/v1/profile\": connection closed");
  }
}

TEST(ClientIntegration, OversizedBodiesAreRefused) {
  auto reply = [](int status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // Each inflates to more than the backend's limit.
  const std::string bomb = devservice::GzipCompress(std::string(64 << 20, '\0'));
  // One byte above the limit, the smallest body that has to be refused.
  RawServer big(reply(200, "", std::string(kMaxResponseBody + 1, 'x')), RawServer::Ending::Close);
  // 64 MiB of zeros compress to a small fraction of that, so the limit has to hold for the
  // inflated size and not just for the bytes received.
  RawServer gzipped(reply(200, "Content-Encoding: gzip\r\n", bomb), RawServer::Ending::Close);
  for (const RawServer* server : {&big, &gzipped}) {
    auto p = Client{server->URL()}.GetProfile(bg, kAliceToken);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().Message().rfind("read response body: ", 0), 0u) << p.error().Message();
    EXPECT_THAT(p.error().Message(), ::testing::EndsWith("response too large"));
  }

  // An error page keeps its status and whole body; its message stays short.
  const std::string page = "<html>" + std::string(2048, 'e') + "</html>";
  RawServer failing(reply(500, "", page), RawServer::Ending::Close);
  auto p = Client{failing.URL()}.GetProfile(bg, kAliceToken);
  ASSERT_FALSE(p);
  const HTTPError* he = p.error().As<HTTPError>();
  ASSERT_NE(he, nullptr) << p.error().Message();
  EXPECT_EQ(he->StatusCode, 500);
  EXPECT_EQ(he->Body, page);
  // The page is 6 + 2048 + 7 = 2061 bytes long. The message keeps the first 512 of them and adds
  // three dots, while Body above holds the full page.
  EXPECT_EQ(p.error().Message(), "http 500: " + page.substr(0, 512) + "...");
}

// The password in a sign-in body never follows a redirect to another origin.
TEST(ClientIntegration, SignInIsNotRedirectedElsewhere) {
  RawServer elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", RawServer::Ending::Close,
                      "127.0.0.2");
  // These two statuses tell a client to repeat the same method and body at the new address, so
  // following them would resend the password.
  for (int status : {307, 308}) {
    SCOPED_TRACE(status);
    RawServer backend("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + elsewhere.URL() +
                          "/collect\r\nContent-Length: 0\r\n\r\n",
                      RawServer::Ending::Close);
    auto r = Client{backend.URL()}.Login(bg, "alice", "pw-alice-1");
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().Message(), ::testing::HasSubstr("the request body would go to another origin"));
    EXPECT_EQ(backend.Connections(), 1);
  }
  // Checked after both rounds: the other server must not even see a connection, let alone the
  // body.
  EXPECT_EQ(elsewhere.Connections(), 0);
}

TEST(ClientIntegration, ExpiredDeadlineFailsAtOnce) {
  Service svc;
  // A timeout of zero has already run out when the request starts.
  auto [ctx, cancel] = base::Context::WithTimeout(bg, 0ms);
  auto start = std::chrono::steady_clock::now();
  auto r = svc.NewClient().GetProfile(ctx, kAliceToken);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrDeadlineExceeded())) << r.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(ClientIntegration, DeadlineAndCancelEndAWaitingRequest) {
  Service svc;
  devservice::Fault slow;
  // Much longer than the 3 s bounds below, so staying under them shows that the wait was
  // interrupted and not that the server answered.
  slow.Delay = 8s;
  // The path is a prefix here and slows both the pricing and the login request.
  svc->SetFault("/api/v1/", slow);

  auto [dctx, dcancel] = base::Context::WithTimeout(bg, 200ms);
  auto start = std::chrono::steady_clock::now();
  auto r = svc.NewClient().GetPricing(dctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrDeadlineExceeded())) << r.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  auto [cctx, cancel] = base::Context::WithCancel(bg);
  // The thread holds its own copy of the cancel function and calls it while Login is waiting for
  // the delayed answer.
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(200ms);
    c();
  });
  start = std::chrono::steady_clock::now();
  auto l = svc.NewClient().Login(cctx, "alice", "pw-alice-1");
  // Joined before the first ASSERT, which returns from the test on failure; destroying a thread
  // that is still joinable would end the process.
  canceller.join();
  ASSERT_FALSE(l);
  EXPECT_TRUE(l.error().Is(base::ErrCanceled())) << l.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

}  // namespace
}  // namespace korvane::api
