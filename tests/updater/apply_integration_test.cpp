#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "feed_fixture.hpp"
#include "support/log_capture.hpp"
#include "updater/checksum.hpp"
#include "updater/updater.hpp"
#include "zip_builder.hpp"

namespace korvane::updater {
namespace {

namespace fs = std::filesystem;
using testing::buildZip;
using testing::FeedFixture;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ZipMember;
using testsupport::LogCapture;
using testsupport::TempDir;

constexpr const char* kRepo = "Korvane/APP";
constexpr const char* kAsset = "korvane-linux-amd64.zip";
constexpr const char* kOldProgram = "#!/bin/sh\necho old\n";
// The new "executable": records its environment marker and arguments into the
// file named by its first argument.
constexpr const char* kNewProgram =
    "#!/bin/sh\nout=\"$1\"\n{ echo \"relaunch=$KORVANE_RELAUNCH\"; for a in \"$@\"; do echo \"arg=$a\"; "
    "done; } "
    "> \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n";

std::string waitForFile(const fs::path& path) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(path) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return testsupport::ReadFile(path);
}

int reap(int pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A release served by the development service and a fake installed client.
class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "app");
    fs::create_directories(root_ / "tmp");
    root_.Write("app/korvane", kOldProgram);
    fs::permissions(exe(), fs::perms(0755));
  }

  fs::path exe() const { return root_ / "app" / "korvane"; }
  fs::path record() const { return root_ / "record.txt"; }

  // Publishes a release whose asset is zip members and whose checksum file
  // is made by sums from the real digest.
  void publish(const std::vector<ZipMember>& members,
               const std::function<std::string(const std::string& digest)>& sums) {
    fs::create_directories(feed_.AssetPath(kRepo, kAsset).parent_path());
    buildZip(feed_.AssetPath(kRepo, kAsset), members);
    const auto digest = fileSHA256(feed_.AssetPath(kRepo, kAsset));
    ASSERT_TRUE(digest);
    std::string assets = std::string(R"({"name":")") + kAsset + R"("})";
    if (sums) {
      feed_.SetAsset(kRepo, std::string(kAsset) + ".sha256", sums(*digest));
      assets += std::string(R"(,{"name":")") + kAsset + R"(.sha256"})";
    }
    feed_.SetRelease(kRepo, R"({"tag_name":"v2.2.0","html_url":"h","assets":[)" + assets + "]}");
  }

  void publishGood() {
    publish({{"README.md", "notes", 0644}, {"korvane", kNewProgram, 0755}},
            [](const std::string& d) { return d + "  " + kAsset + "\n"; });
  }

  base::Result<std::optional<ReleaseInfo>> latest() {
    return CheckLatest(base::Context::Background(), "2.1.0", kRepo, feed_.Endpoint());
  }

  Installer installer() {
    Installer in;
    in.Executable = exe();
    in.Args = std::vector<std::string>{record().string(), "--logs", "two words"};
    in.TempRoot = root_ / "tmp";
    in.CAFile = feed_.Endpoint().CAFile;
    return in;
  }

  base::Result<int> apply(const Installer& in) {
    auto release = latest();
    if (!release) return base::Fail(release.error());
    return ApplyUpdate(base::Context::Background(), *release, in);
  }

  void expectUntouched() {
    EXPECT_EQ(root_.Read("app/korvane"), kOldProgram);
    EXPECT_FALSE(fs::exists(exe().string() + ".old"));
    EXPECT_FALSE(fs::exists(record()));
  }

  TempDir root_;
  FeedFixture feed_;
};

TEST_F(ApplyTest, ReplacesAndRestartsWithTheSameArguments) {
  publishGood();
  LogCapture log;
  bool newInPlaceBeforeRelaunch = false;
  auto in = installer();
  in.BeforeRelaunch = [&] {
    newInPlaceBeforeRelaunch = testsupport::ReadFile(exe()) == kNewProgram && !fs::exists(record());
  };

  const auto pid = apply(in);
  ASSERT_TRUE(pid) << pid.error().Message();
  EXPECT_EQ(waitForFile(record()), "relaunch=1\narg=" + record().string() + "\narg=--logs\narg=two words\n");
  EXPECT_EQ(reap(*pid), 0);
  EXPECT_TRUE(newInPlaceBeforeRelaunch);
  EXPECT_EQ(root_.Read("app/korvane"), kNewProgram);
  EXPECT_EQ(modeOf(exe()), 0755u);
  EXPECT_FALSE(fs::exists(exe().string() + ".old"));

  for (const auto* line : {"[update] apply started tag=v2.2.0 asset=korvane-linux-amd64.zip",
                           "[update] extracting asset file=korvane-linux-amd64.zip",
                           "[update] zip candidate=korvane", "[update] installing update"}) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
  EXPECT_TRUE(log.Contains("[update] backed up current executable old=" + exe().string() + ".old"));
  EXPECT_TRUE(log.Contains("[update] replaced executable target=" + exe().string()));
  EXPECT_TRUE(log.Contains("[update] relaunched updated process pid=" + std::to_string(*pid)));
  for (const auto& r : feed_.Server().Requests())
    EXPECT_EQ(r.Headers.at("user-agent"), "Korvane-Updater") << r.Path;
  EXPECT_EQ(feed_.Server().Requests().size(), 3u);  // release, asset, checksum
}

TEST_F(ApplyTest, RefusesBeforeTouchingTheExecutable) {
  const std::vector<ZipMember> good = {{"korvane", kNewProgram, 0755}};
  const auto listed = [](const std::string& d) { return d + "  " + kAsset + "\n"; };
  struct Case {
    const char* label;
    std::vector<ZipMember> members;
    std::function<std::string(const std::string&)> sums;
    std::function<void(const std::string&)> expect;
  };
  const Case cases[] = {
      {"zip slip",
       {{"../korvane", kNewProgram, 0755}},
       listed,
       [](const std::string& m) { EXPECT_EQ(m, "unsafe zip entry path: ../korvane"); }},
      {"no execute bit",
       {{"korvane", kNewProgram, 0644}},
       listed,
       [](const std::string& m) { EXPECT_EQ(m, "no executable candidate found in zip"); }},
      {"checksum mismatch", good,
       [](const std::string&) { return std::string(64, '0') + "  " + kAsset + "\n"; },
       [](const std::string& m) {
         EXPECT_THAT(m, StartsWith("checksum mismatch for korvane-linux-amd64.zip: "));
       }},
      {"checksum for another name", good, [](const std::string& d) { return d + "  korvane.zip\n"; },
       [](const std::string& m) {
         EXPECT_EQ(m, "verify checksum: no checksum listed for korvane-linux-amd64.zip");
       }},
      {"no checksum asset", good, nullptr,
       [](const std::string& m) { EXPECT_EQ(m, "no checksum asset found for korvane-linux-amd64.zip"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    publish(c.members, c.sums);
    const auto pid = apply(installer());
    ASSERT_FALSE(pid);
    c.expect(pid.error().Message());
    expectUntouched();
  }
  // Verification comes before extraction: the unverified archives were never unpacked.
  for (const auto& dir : fs::directory_iterator(root_ / "tmp")) {
    EXPECT_FALSE(fs::exists(dir.path() / "korvane")) << dir.path() << " holds an extracted file";
  }
}

TEST_F(ApplyTest, DownloadFailures) {
  publishGood();
  auto release = latest();
  ASSERT_TRUE(release && *release);
  ReleaseInfo missing = **release;
  missing.Asset.URL = feed_.Server().BaseURL() + "/download/Korvane/APP/absent.zip";
  const auto status = ApplyUpdate(base::Context::Background(), missing, installer());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Message(), "download status 404: {\"message\":\"Not Found\"}");

  ReleaseInfo noURL = **release;
  noURL.Asset.URL.clear();
  EXPECT_EQ(ApplyUpdate(base::Context::Background(), noURL, installer()).error().Message(),
            "release asset url is empty");
  EXPECT_EQ(ApplyUpdate(base::Context::Background(), std::nullopt, installer()).error().Message(),
            "release is nil");

  ReleaseInfo local = **release;
  local.Asset.URL = "file:///etc/passwd";
  EXPECT_THAT(ApplyUpdate(base::Context::Background(), local, installer()).error().Message(),
              StartsWith("create download request: "));
  expectUntouched();
}

TEST_F(ApplyTest, FailedReplacementIsRolledBack) {
  publishGood();
  auto in = installer();
  in.Rename = [&](const fs::path& from, const fs::path& to) -> std::error_code {
    if (to == exe() && from != fs::path(exe().string() + ".old"))
      return std::make_error_code(std::errc::io_error);
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  bool relaunched = false;
  in.BeforeRelaunch = [&] { relaunched = true; };
  const auto pid = apply(in);
  ASSERT_FALSE(pid);
  EXPECT_THAT(pid.error().Message(), StartsWith("replace executable: "));
  EXPECT_THAT(pid.error().Message(), HasSubstr("Input/output error"));
  EXPECT_FALSE(relaunched);
  expectUntouched();
}

TEST_F(ApplyTest, CopiesAcrossFileSystems) {
  publishGood();
  auto in = installer();
  fs::path source;
  in.Rename = [&](const fs::path& from, const fs::path& to) -> std::error_code {
    if (to == exe() && from != fs::path(exe().string() + ".old")) {
      source = from;
      return std::make_error_code(std::errc::cross_device_link);
    }
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  const auto pid = apply(in);
  ASSERT_TRUE(pid) << pid.error().Message();
  waitForFile(record());
  EXPECT_EQ(reap(*pid), 0);
  EXPECT_EQ(root_.Read("app/korvane"), kNewProgram);
  EXPECT_EQ(modeOf(exe()), 0755u);
  ASSERT_FALSE(source.empty());
  EXPECT_FALSE(fs::exists(source));  // the copied source is removed
  EXPECT_FALSE(fs::exists(exe().string() + ".old"));
}

}  // namespace
}  // namespace korvane::updater
