/*
 * Runs the release query and the automatic check around it against a local development server, so
 * that requests, TLS, JSON decoding and logging are tested together. A test stores a release
 * through FeedFixture, points the check at a feed address, and compares the result with the
 * captured log or the requests the server recorded. CheckLatest has three outcomes: an error, a
 * success holding an empty optional when nothing is newer, and a success holding a ReleaseInfo.
 * runAutoUpdateCheck turns the first two into an empty result, so there the log tells them apart.
 * The expected names assume linux/amd64.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "buildinfo/settings.hpp"
#include "feed_fixture.hpp"
#include "support/log_capture.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {
namespace {

using testing::FeedFixture;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::LogCapture;

constexpr const char* kRepo = "Korvane/APP";

// Builds the JSON of one release. The assets argument is a list of JSON objects without the
// enclosing brackets, and the tag is pasted in unescaped, so it must not contain quotes. The extra
// member at the end makes each decode prove that unknown fields are ignored.
std::string release(const std::string& tag, const std::string& assets, bool draft = false,
                    bool prerelease = false) {
  return R"({"tag_name":")" + tag + R"(","html_url":"https://example.invalid/r/)" + tag + R"(","draft":)" +
         (draft ? "true" : "false") + R"(,"prerelease":)" + (prerelease ? "true" : "false") +
         R"(,"assets":[)" + assets + R"(],"unknown_member":{"x":1}})";
}

// The entries hold only names. The size expected in the first test therefore comes from the file
// stored with SetAsset.
const char* kThreeAssets = R"({"name":"korvane-linux-amd64.zip"},{"name":"korvane-linux-amd64.zip.sha256"},)"
                           R"({"name":"korvane-windows-amd64.zip"})";

base::Result<std::optional<ReleaseInfo>> check(const FeedFixture& feed, const std::string& current = "2.1.0",
                                               const std::string& repo = kRepo) {
  return CheckLatest(base::Context::Background(), current, repo, feed.Endpoint());
}

TEST(CheckLatest, NewerReleaseOverHTTPS) {
  FeedFixture feed;
  feed.SetRelease(kRepo, release("v2.2.0", kThreeAssets));
  feed.SetAsset(kRepo, "korvane-linux-amd64.zip", std::string(1234, 'z'));
  // The capture has to exist before the check runs, or its log lines would be missed.
  LogCapture log;

  const auto got = check(feed);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_TRUE(got->has_value());
  // The first star opens the Result, the second the optional inside it. The reference points into
  // got, which must stay alive while info is used.
  const ReleaseInfo& info = **got;
  EXPECT_EQ(info.TagName, "v2.2.0");
  EXPECT_EQ(info.HTMLURL, "https://example.invalid/r/v2.2.0");
  EXPECT_EQ(info.Asset.Name, "korvane-linux-amd64.zip");
  EXPECT_EQ(info.Asset.URL, feed.Server().BaseURL() + "/download/Korvane/APP/korvane-linux-amd64.zip");
  EXPECT_EQ(info.Asset.Size, 1234);
  EXPECT_EQ(info.Assets.size(), 3u);

  const auto requests = feed.Server().Requests();
  // One request in total: checking for a release does not download the asset.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Path, "/repos/Korvane/APP/releases/latest");
  EXPECT_EQ(requests[0].Headers.at("user-agent"), "Korvane-Updater");
  EXPECT_EQ(requests[0].Headers.at("accept"), "application/vnd.github+json");
  EXPECT_TRUE(
      log.Contains("[update] checking latest release repo=Korvane/APP current=2.1.0 os=linux arch=amd64"));
  EXPECT_TRUE(log.Contains("[update] latest release api tag=v2.2.0 assets=3"));
  EXPECT_TRUE(
      log.Contains("[update] newer release found tag=v2.2.0 asset=korvane-linux-amd64.zip size=1234"));
}

TEST(CheckLatest, NothingNewer) {
  struct Case {
    const char* label;
    std::string body;
    const char* logLine;
  };
  // "v2.1.0" equals the current 2.1.0, so the leading v does not count in the comparison. The
  // draft and the pre-release carry 9.0.0, which would be newer, so only their flags can hold them
  // back.
  const Case cases[] = {
      {"same version", release("v2.1.0", kThreeAssets), "[update] no newer release tag=v2.1.0 current=2.1.0"},
      {"older", release("2.0.9", kThreeAssets), "[update] no newer release tag=2.0.9 current=2.1.0"},
      {"draft", release("v9.0.0", kThreeAssets, true),
       "[update] latest release skipped tag=v9.0.0 draft=true prerelease=false"},
      {"pre-release", release("v9.0.0", kThreeAssets, false, true),
       "[update] latest release skipped tag=v9.0.0 draft=false prerelease=true"},
  };
  FeedFixture feed(false);
  for (const auto& c : cases) {
    // Overwrites the release of the previous case, which lets all cases share one server.
    feed.SetRelease(kRepo, c.body);
    LogCapture log;
    const auto got = check(feed);
    ASSERT_TRUE(got) << c.label << ": " << got.error().Message();
    EXPECT_FALSE(got->has_value()) << c.label;
    EXPECT_TRUE(log.Contains(c.logLine)) << c.label;
  }
}

TEST(CheckLatest, Failures) {
  FeedFixture feed(false);
  // Two spaces and 510 letters fill the 512 bytes exactly, so the tail falls outside the cut.
  // Trimming then removes the spaces and leaves the 510 letters expected below.
  const std::string padded = "  " + std::string(510, 'e') + "TAIL-NOT-SHOWN";

  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::string repo;
    std::function<void(const std::string&)> expect;
  };
  // The cases share one server and run in this order. The 503 fault set by the second stays active
  // until the third clears it, so a case added between them would get the 503 as well.
  const Case cases[] = {
      {"no suitable asset",
       [&] { feed.SetRelease(kRepo, release("v3.0.0", R"({"name":"korvane-linux-arm64.zip"})")); }, kRepo,
       [](const std::string& m) { EXPECT_EQ(m, "no suitable release asset found for linux/amd64"); }},
      {"bad status, body cut at 512 bytes and trimmed",
       [&] {
         devservice::Fault fault;
         fault.Status = 503;
         fault.Body = padded;
         feed.Server().SetFault("/repos/", fault);
       },
       kRepo, [](const std::string& m) { EXPECT_EQ(m, "github api status 503: " + std::string(510, 'e')); }},
      {"not found", [&] { feed.Server().ClearFaults(); }, "nobody/nothing",
       [](const std::string& m) { EXPECT_THAT(m, StartsWith("github api status 404: ")); }},
      {"malformed body",
       [&] {
         feed.Server().ClearFaults();
         feed.SetRelease(kRepo, R"({"tag_name": "v3.0.0", "assets": [)");
       },
       kRepo,
       [](const std::string& m) {
         EXPECT_THAT(m, StartsWith("decode release response: "));
         // This text is what the JSON library puts into its own exception messages; it must not
         // reach the user.
         EXPECT_THAT(m, Not(HasSubstr("json.exception")));
       }},
      {"wrong member type", [&] { feed.SetRelease(kRepo, R"({"tag_name":7,"assets":[]})"); }, kRepo,
       [](const std::string& m) {
         // The body is valid JSON here, but the tag is a number. A wrong type is reported with the
         // same prefix as a syntax error.
         EXPECT_THAT(m, StartsWith("decode release response: "));
         EXPECT_THAT(m, Not(HasSubstr("json.exception")));
       }},
      {"empty repository", [] {}, "", [](const std::string& m) { EXPECT_EQ(m, "github repo is required"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.arrange();
    const auto got = check(feed, "2.1.0", c.repo);
    // Stops before error() is read from a successful result.
    ASSERT_FALSE(got);
    c.expect(got.error().Message());
  }
}

TEST(CheckLatest, TransportErrorsAndCancellation) {
  std::string base;
  {
    // Starting a server and letting it go out of scope yields an address on which nothing listens
    // any more, so the connection is refused.
    FeedFixture gone(false);
    base = gone.Endpoint().APIBase;
  }
  const auto refused = CheckLatest(base::Context::Background(), "2.1.0", kRepo, Feed{base, ""});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Message(), StartsWith("query latest release: "));

  // HTTPS is verified: without the development service's CA the answer is refused.
  FeedFixture untrusted;
  untrusted.SetRelease(kRepo, release("v3.0.0", kThreeAssets));
  const auto unverified =
      CheckLatest(base::Context::Background(), "2.1.0", kRepo, Feed{untrusted.Endpoint().APIBase, ""});
  ASSERT_FALSE(unverified);
  EXPECT_THAT(unverified.error().Message(), StartsWith("query latest release: "));
  // The TLS handshake fails first, so the server never gets to record a request.
  EXPECT_TRUE(untrusted.Server().Requests().empty());

  // A feed that answers too late: the caller's deadline ends the request.
  FeedFixture slow(false);
  slow.SetRelease(kRepo, release("v3.0.0", kThreeAssets));
  devservice::Fault fault;
  // Ten times the 300 ms deadline below, so that a slow test machine does not change the outcome.
  fault.Delay = std::chrono::milliseconds(3000);
  slow.Server().SetFault("/repos/", fault);
  auto [ctx, cancel] =
      base::Context::WithTimeout(base::Context::Background(), std::chrono::milliseconds(300));
  const auto late = CheckLatest(ctx, "2.1.0", kRepo, slow.Endpoint());
  cancel();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), "query latest release: context deadline exceeded");
  // The cause must still be recognisable behind the "query latest release: " prefix, not just
  // readable in the message.
  EXPECT_TRUE(late.error().Is(base::ErrDeadlineExceeded()));
}

using Env = std::map<std::string, std::string>;

// Prepares an automatic check that is cut off from the real environment and starts without a wait.
// The variables are copied into the lambda because callers pass temporaries, and an unset variable
// gives nullopt while one set to nothing gives an empty string. With a null feed the default
// ReleaseFeed stays in place.
AutoUpdateCheck gate(const FeedFixture* feed, const Env& env, const std::string& version = "2.1.0") {
  AutoUpdateCheck check;
  check.CurrentVersion = version;
  check.DefaultRepo = kRepo;  // whatever the build's setting
  if (feed) check.ReleaseFeed = feed->Endpoint();
  check.Getenv = [env](const char* name) -> std::optional<std::string> {
    const auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  check.Delay = std::chrono::milliseconds(0);
  return check;
}

TEST(AutoUpdateCheck, GateStopsBeforeAnyRequest) {
  FeedFixture feed(false);
  feed.SetRelease(kRepo, release("v3.0.0", kThreeAssets));
  struct Case {
    Env env;
    std::string version;
    std::string logLine;
  };
  // The switch value and the version are trimmed before they are compared, as " 0\t" and " dev "
  // show. "DEVEL" matches in any case but is logged as it was given.
  const Case cases[] = {
      {{{"KORVANE_AUTO_UPDATE", " 0\t"}},
       "2.1.0",
       "[update] auto-update check is disabled by KORVANE_AUTO_UPDATE=0"},
      {{}, "", "[update] skip check for development build version=\"\""},
      {{}, " dev ", "[update] skip check for development build version=\"dev\""},
      {{}, "DEVEL", "[update] skip check for development build version=\"DEVEL\""},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_FALSE(runAutoUpdateCheck(base::Context::Background(), gate(&feed, c.env, c.version)));
    // Compares the whole log, so a stopped check writes this one line and nothing else.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.logLine});
  }
  EXPECT_TRUE(feed.Server().Requests().empty());
}

TEST(AutoUpdateCheck, RepositoryVariableAndOutcomes) {
  FeedFixture feed(false);
  // The custom repository has a newer release and the default one only the current version, so the
  // result shows which of them was asked.
  feed.SetRelease("acme/custom", release("v3.0.0", kThreeAssets));
  feed.SetRelease(kRepo, release("v2.1.0", kThreeAssets));
  {
    // "false" is not the off switch; the repository comes from the variable, trimmed.
    LogCapture log;
    const auto got = runAutoUpdateCheck(
        base::Context::Background(),
        gate(&feed, {{"KORVANE_AUTO_UPDATE", "false"}, {"KORVANE_GITHUB_REPO", " acme/custom "}}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->TagName, "v3.0.0");
    EXPECT_TRUE(log.Contains(
        "[update] newer version available: current=2.1.0 latest=v3.0.0 asset=korvane-linux-amd64.zip"));
  }
  {
    LogCapture log;
    // A variable that is set but empty counts as unset: the default repository is asked, and its
    // v2.1.0 is not newer.
    EXPECT_FALSE(runAutoUpdateCheck(base::Context::Background(), gate(&feed, {{"KORVANE_GITHUB_REPO", ""}})));
    EXPECT_TRUE(log.Contains("[update] current version 2.1.0 is up to date"));
  }
  {
    LogCapture log;
    EXPECT_FALSE(runAutoUpdateCheck(base::Context::Background(),
                                    gate(&feed, {{"KORVANE_GITHUB_REPO", "nobody/none"}})));
    EXPECT_EQ(log.Count("[update] check failed: github api status 404: "), 1u);
  }
  {
    // Without the variable the build's release repository is asked.
    EXPECT_EQ(AutoUpdateCheck{}.DefaultRepo, buildinfo::Default().ReleaseRepo);
    auto built = gate(&feed, {});
    // With no variable set, v3.0.0 can only be found through this field.
    built.DefaultRepo = "acme/custom";
    const auto got = runAutoUpdateCheck(base::Context::Background(), built);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->TagName, "v3.0.0");
  }
  std::vector<std::string> paths;
  for (const auto& r : feed.Server().Requests()) paths.push_back(r.Path);
  // One request for each block above, in order. The comparison of DefaultRepo with the build
  // settings sends none.
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "/repos/acme/custom/releases/latest", "/repos/Korvane/APP/releases/latest",
                       "/repos/nobody/none/releases/latest", "/repos/acme/custom/releases/latest"}));

  // The wait before the query ends with the caller's context.
  auto waiting = gate(&feed, {});
  waiting.Delay = std::chrono::hours(1);
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  // Cancelled before the call, so the hour is not waited out and the request count stays at 4.
  cancel();
  EXPECT_FALSE(runAutoUpdateCheck(ctx, waiting));
  EXPECT_EQ(feed.Server().Requests().size(), 4u);
}

}  // namespace
}  // namespace korvane::updater
