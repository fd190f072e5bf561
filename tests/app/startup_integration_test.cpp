/*
 * Runs checkStoredSession against a test service, with a fake keyring and a cache file in a
 * temporary directory. A test stores a session, sets up a fault where it needs one, and reads the
 * action, token, profile and cache from the returned StartupCheck. The rule behind the cases is
 * that a complete 401 or 403 reply deletes the stored token, while other failures keep it for a
 * later attempt. The cached session is returned either way.
 */
#include "gui/app/startup.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "api/http_error.hpp"
#include "app/dev_service.hpp"
#include "base/context.hpp"
#include "session/fake_keyring.hpp"
#include "support/raw_server.hpp"
#include "support/temp_dir.hpp"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // service.
    ASSERT_TRUE(service_.Up());
    keyring_ = std::make_shared<session::testing::FakeKeyring>();
    store_.keyring = keyring_;
    store_.cachePath = [this] {
      return base::Result<std::filesystem::path>(dir_ / "Korvane/session-cache.json");
    };
    prefs_ = std::make_unique<Preferences>(dir_ / "prefs/preferences.ini");
  }

  api::Client client() const {
    api::Client c = service_.NewClient();
    // Uses the start-up limit, since the test with the silent service depends on the client giving
    // up by itself.
    c.HTTPClient.Timeout = kStartupProfileHTTPTimeout;
    return c;
  }

  // An empty token stores the cache alone, which gives the state "no token, but a cached session".
  // The function returns void because ASSERT_TRUE requires it; a failure leaves this helper only.
  void storeSession(const std::string& token) {
    if (!token.empty()) {
      ASSERT_TRUE(store_.SaveToken(token));
    }
    session::Cache cache;
    cache.Username = "Alice";
    cache.AccountUsername = "alice";
    cache.Links = {"vless://0b1c3a3e-0000-4000-8000-000000000001@a.example.test:443?type=tcp#Cached"};
    ASSERT_TRUE(store_.SaveCache(cache));
  }

  bool tokenStored() { return store_.LoadToken().has_value(); }

  testsupport::TempDir dir_;
  testing::DevService service_;
  std::shared_ptr<session::testing::FakeKeyring> keyring_;
  session::Store store_;
  std::unique_ptr<Preferences> prefs_;
};

TEST_F(StartupTest, AValidTokenOpensTheDashboardFromTheFreshProfile) {
  storeSession(testing::kAliceToken);
  StartupCheck check = checkStoredSession(store_, *prefs_, client());
  ASSERT_EQ(check.action, StartupAction::ShowDashboard) << (check.failure ? check.failure->Message() : "");
  EXPECT_EQ(check.token, "token-alice");
  ASSERT_TRUE(check.profile);
  // The cache holds one link and the service sends two, so this count shows that the profile came
  // from the service.
  EXPECT_EQ(check.profile->Data.Links.size(), 2u);
  EXPECT_EQ(check.profile->Data.Profile.Email, "alice@example.test");
  ASSERT_TRUE(check.cache);
  EXPECT_EQ(check.cache->AccountUsername, "alice");
  EXPECT_TRUE(tokenStored());
}

TEST_F(StartupTest, ARefusedTokenIsDeletedAndAnUnreachableBackendKeepsIt) {
  struct Case {
    const char* what;
    devservice::Fault fault;
    StartupAction want;
    bool tokenKept;
  };
  using testing::status;
  // Both bad bodies arrive with status 200. A success status is not enough: a body that cannot be
  // read as a profile counts as a failed request, not as a refusal.
  devservice::Fault html = status(200, "<html><body>maintenance</body></html>");
  devservice::Fault truncated = status(200, "{\"data\":{\"profile\":{\"total");
  const std::vector<Case> cases = {
      {"401", status(401), StartupAction::RestoreWithoutTokenAfterRefusal, false},
      {"403", status(403), StartupAction::RestoreWithoutTokenAfterRefusal, false},
      {"404", status(404), StartupAction::RestoreWithToken, true},
      {"500", status(500, "oops"), StartupAction::RestoreWithToken, true},
      {"an HTML page", html, StartupAction::RestoreWithToken, true},
      {"truncated JSON", truncated, StartupAction::RestoreWithToken, true},
  };
  for (const auto& c : cases) {
    // Stored anew in each round, because the 401 and 403 cases have deleted the token of the round
    // before.
    storeSession(testing::kAliceToken);
    service_->SetFault("/api/v1/profile", c.fault);
    StartupCheck check = checkStoredSession(store_, *prefs_, client());
    EXPECT_EQ(check.action, c.want) << c.what;
    EXPECT_EQ(tokenStored(), c.tokenKept) << c.what;
    // After a refusal the returned token is empty too, so the caller cannot go on using the
    // deleted one.
    EXPECT_EQ(check.token, c.tokenKept ? "token-alice" : "") << c.what;
    EXPECT_FALSE(check.profile) << c.what;
    ASSERT_TRUE(check.cache) << c.what;  // what the dashboard restores
    EXPECT_EQ(check.cache->Username, "Alice") << c.what;
  }
}

TEST_F(StartupTest, AServiceThatNeverAnswersIsGivenUpAfterTheStartUpLimit) {
  storeSession(testing::kAliceToken);
  devservice::Fault silent;
  // Longer than both the client's limit and the 30 s bound below, so an earlier return means that
  // the client gave up and not that the reply came.
  silent.Delay = 60s;
  service_->SetFault("/api/v1/profile", silent);
  auto started = std::chrono::steady_clock::now();
  StartupCheck check = checkStoredSession(store_, *prefs_, client());
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(check.action, StartupAction::RestoreWithToken);
  EXPECT_TRUE(tokenStored());
  ASSERT_TRUE(check.cache);
  EXPECT_LT(took, 30s);  // anti-hang bound; the limit itself is 8 s
  ASSERT_TRUE(check.failure);
  // No status was received, so the failure carries no HTTPError and cannot be taken for a refusal.
  EXPECT_EQ(check.failure->As<api::HTTPError>(), nullptr);
}

TEST_F(StartupTest, A401ReplyCutOffMidBodyKeepsTheToken) {
  storeSession(testing::kAliceToken);
  // The header promises 200 bytes, but the connection is reset after the five bytes of {"err. The
  // status line says 401, yet the reply is incomplete, so it must surface as a transport failure
  // and leave the token alone.
  testsupport::RawServer cut(
      "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{\"err",
      testsupport::RawServer::Ending::Reset);
  // Built by hand because client() points at service_ and not at the raw server.
  api::Client plain{cut.URL()};
  StartupCheck check = checkStoredSession(store_, *prefs_, plain);
  EXPECT_EQ(check.action, StartupAction::RestoreWithToken) << (check.failure ? check.failure->Message() : "");
  ASSERT_TRUE(check.failure);
  EXPECT_EQ(check.failure->As<api::HTTPError>(), nullptr) << check.failure->Message();
  EXPECT_TRUE(tokenStored());
}

TEST_F(StartupTest, WithoutATokenNoRequestIsSentAndTheCacheIsRestored) {
  storeSession("");
  StartupCheck check = checkStoredSession(store_, *prefs_, client());
  EXPECT_EQ(check.action, StartupAction::RestoreWithoutToken);
  ASSERT_TRUE(check.cache);
  // Without a token there is nothing to check with the service, so start-up must not wait for the
  // network.
  EXPECT_TRUE(service_->Requests().empty());

  // Nothing stored at all: the login page stays.
  ASSERT_TRUE(store_.DeleteCache());
  // The action is the same as with a cache. The caller has to look at check.cache to tell a
  // restorable session from an empty start.
  check = checkStoredSession(store_, *prefs_, client());
  EXPECT_EQ(check.action, StartupAction::RestoreWithoutToken);
  EXPECT_FALSE(check.cache);
}
}  // namespace
}  // namespace korvane::app
