#include "sbox/handle.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/engine_process.hpp"
#include "support/lifecycle_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::sbox {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteScript;

std::span<const unsigned char> asBytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

const std::string kProxyConfig =
    R"({"inbounds":[{"type":"socks","tag":"socks-in","listen":"127.0.0.1","listen_port":1},)"
    R"({"type":"http","tag":"http-in","listen":"127.0.0.1","listen_port":2}]})";
const std::string kTunConfig =
    R"({"inbounds":[{"type":"socks","tag":"socks-in"},{"type":"tun","tag":"tun-in","interface_name":"kv-a"},)"
    R"({"type":"tun","tag":"tun-2","interface_name":"kv-b","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"]}]})";

// Every handle test runs with an empty cache directory of its own, an engine
// script standing in for sing-box and a leak check at the end.
class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fdsBefore_ = testsupport::CountOpenFds();
    engine_ =
        WriteScript(engines_.Path(), "sing-box",
                    "echo \"engine $*\"\necho __KORVANE_INTERNAL_SUPERVISOR_STARTED__ >&2\necho second line\n"
                    "while :; do sleep 0.02; done")
            .string();
  }
  void TearDown() override {
    EXPECT_TRUE(testsupport::Eventually([] { return testsupport::ChildPids().empty(); }, 2000))
        << "a child process was left";
    EXPECT_TRUE(testsupport::Eventually([&] { return testsupport::CountOpenFds() == fdsBefore_; }, 2000))
        << "descriptor leaked";
  }

  std::string config(const std::string& text) {
    std::string path = (files_ / ("config-" + std::to_string(n_++) + ".json")).string();
    std::ofstream(path) << text;
    return path;
  }
  HandleOptions options() {
    HandleOptions o;
    o.LookPath = [this](std::string_view name) { return name == "sing-box" ? engine_ : std::string(); };
    o.UserID = [] { return 1000u; };
    o.PickTool = [this]() -> base::Result<std::string> {
      ++toolAsked_;
      return base::Fail("no tool in this test");
    };
    o.Interface = [](const std::string&) -> base::Status { return base::Fail("no such interface"); };
    return o;
  }

  TempDir engines_, files_, cache_;
  testsupport::ScopedEnv cacheEnv_{"XDG_CACHE_HOME", cache_.Path().string()};
  std::string engine_;
  int toolAsked_ = 0;
  int n_ = 0;
  int fdsBefore_ = 0;
};

TEST_F(HandleTest, ProxyRunFromStartToClose) {
  const std::string cfg = config(kProxyConfig);
  Handle h(cfg, options());
  EXPECT_TRUE(h.Done().HasFired()) << "before a launch the signal has already fired";
  EXPECT_FALSE(h.LogScanner());
  EXPECT_EQ(h.LastOutput(), "");
  h.SetLifecycle({3, 5}, "");
  ASSERT_TRUE(h.Start(base::Context::Background()));
  EXPECT_EQ(h.Prepared().Plan.Mode, "proxy");
  EXPECT_EQ(h.Prepared().Plan.Owner, (lifecycle::Owner{3, 5}));
  EXPECT_EQ(toolAsked_, 0);

  auto again = h.Start(base::Context::Background());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "handle already started");
  EXPECT_TRUE(fs::exists(cfg)) << "a second start cleans nothing up";

  auto scanner = h.LogScanner();
  ASSERT_TRUE(scanner);
  EXPECT_EQ(scanner->Next(), "engine run -c " + cfg + " --disable-color");
  ASSERT_TRUE(
      testsupport::Eventually([&] { return h.LastOutput().find("second line") != std::string::npos; }));
  EXPECT_EQ(h.LastOutput().find("__KORVANE_INTERNAL_SUPERVISOR_STARTED__"), std::string::npos)
      << h.LastOutput();
  EXPECT_FALSE(h.Exited());
  EXPECT_FALSE(h.WaitErr());

  ASSERT_TRUE(h.CloseErr());
  EXPECT_TRUE(h.Exited());
  ASSERT_TRUE(h.WaitErr());
  EXPECT_EQ(h.WaitErr()->Message(), "signal: terminated");
  EXPECT_FALSE(fs::exists(cfg));
  std::vector<std::string> rest;
  while (auto line = scanner->Next()) rest.push_back(*line);
  EXPECT_FALSE(rest.empty()) << "the stream drains, then ends";
  EXPECT_TRUE(h.CloseErr()) << "closing twice is harmless";
  EXPECT_TRUE(fs::is_empty(cache_.Path())) << "with sing-box on the search path nothing is written out";
}

TEST_F(HandleTest, NeverStartedHandleStillRemovesItsFile) {
  const std::string cfg = config(kProxyConfig);
  Handle h(cfg, options());
  ASSERT_TRUE(h.CloseErr());
  EXPECT_FALSE(fs::exists(cfg));
  EXPECT_FALSE(h.Exited());
}

TEST_F(HandleTest, ModeAndPrivilegeComeFromTheInbounds) {
  struct Case {
    const char* name;
    std::string config;
    std::string mode;
    std::string wantMode;
    bool privileged;
  };
  const Case cases[] = {
      {"tun inbound with no mode runs as tun", kTunConfig, "", "tun", true},
      {"app vpn stays app vpn", kTunConfig, "app_vpn", "app_vpn", true},
      {"no tun inbound never asks, whatever the mode", kProxyConfig, "tun", "tun", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    toolAsked_ = 0;
    Handle h(config(c.config), options());
    h.SetLifecycle({1, 1}, c.mode);
    auto st = h.Start(base::Context::Background());
    EXPECT_EQ(h.Prepared().Plan.Mode, c.wantMode);
    EXPECT_EQ(h.Prepared().Plan.RequiresPrivilege, c.privileged);
    EXPECT_EQ(toolAsked_, c.privileged ? 1 : 0);
    if (c.privileged) {
      EXPECT_EQ(h.Prepared().Plan.Readiness.TUNInterface, "kv-b") << "the last tun inbound wins";
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), "no tool in this test");
      EXPECT_FALSE(fs::exists(h.CfgPath));
    } else {
      EXPECT_TRUE(st);
      EXPECT_TRUE(h.CloseErr());
    }
  }
}

TEST_F(HandleTest, FailedStartCleansUp) {
  struct Case {
    const char* name;
    std::string config;
    std::function<void(HandleOptions&)> setup;
    bool cancelled = false;
    std::string err;  // prefix
    bool launched = false;
  };
  const Case cases[] = {
      {"no engine and nothing embedded", kProxyConfig,
       [](HandleOptions& o) {
         o.LookPath = [](std::string_view) { return std::string(); };
         o.Embedded = std::span<const unsigned char>();
       },
       false, "sing-box not found and embedded extract failed: no embedded sing-box"},
      {"unreadable configuration", "{not json", [](HandleOptions&) {}, false, "decode "},
      {"cancelled before the launch", kProxyConfig, [](HandleOptions&) {}, true, "context canceled"},
      {"engine ends before readiness", kTunConfig,
       [this](HandleOptions& o) {
         o.UserID = [] { return 0u; };
         o.LookPath = [this](std::string_view) {
           return WriteScript(engines_.Path(), "quick-engine", "echo no rights; exit 1").string();
         };
       },
       false, "vpn process exited before tun readiness: exit status 1: no rights\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandleOptions o = options();
    c.setup(o);
    Handle h(config(c.config), std::move(o));
    auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
    if (c.cancelled) cancel();
    auto st = h.Start(ctx);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message().substr(0, c.err.size()), c.err) << st.error().Message();
    EXPECT_FALSE(fs::exists(h.CfgPath)) << "the configuration file is removed";
    EXPECT_TRUE(h.Done().HasFired());
    EXPECT_EQ(h.Exited(), c.launched);
    auto scanner = h.LogScanner();
    ASSERT_TRUE(scanner) << "a failed start still counts as started";
    while (scanner->Next()) {
    }
    EXPECT_FALSE(scanner->Err()) << "the buffer is closed: the stream ends";
  }
}

TEST_F(HandleTest, TerminationFailureDuringStartKeepsTheFile) {
  // A prompt that stays open past the readiness limit and the close budget.
  TempDir tools;
  WriteScript(tools.Path(), "pkexec", "sleep 0.6");
  testsupport::ScopedPathPrefix path(tools.Path());
  HandleOptions o = options();
  o.PickTool = [] { return base::Result<std::string>("pkexec"); };
  o.PrivilegedReadiness = 100ms;
  o.CloseBudget = 150ms;
  Handle h(config(kTunConfig), std::move(o));
  auto st = h.Start(base::Context::Background());
  ASSERT_FALSE(st);
  EXPECT_EQ(
      st.error().Message(),
      "vpn mode timed out waiting for privilege authentication via pkexec; approve the prompt and try again: "
      "context deadline exceeded\ntermination incomplete: wait for process termination: context deadline "
      "exceeded");
  EXPECT_TRUE(fs::exists(h.CfgPath));
  ASSERT_TRUE(h.Done().WaitFor(5s));
  ASSERT_TRUE(h.CloseErr());
  EXPECT_FALSE(fs::exists(h.CfgPath));
}

TEST_F(HandleTest, RunsTheEmbeddedEngineWhenNoneIsInstalled) {
  HandleOptions o = options();
  o.LookPath = [](std::string_view) { return std::string(); };
  const std::string image = "#!/bin/sh\necho embedded engine\nwhile :; do sleep 0.02; done\n";
  o.Embedded = asBytes(image);
  Handle h(config(kProxyConfig), std::move(o));
  ASSERT_TRUE(h.Start(base::Context::Background()));
  ASSERT_TRUE(testsupport::Eventually([&] { return h.LastOutput() == "embedded engine\n"; }));
  ASSERT_TRUE(h.CloseErr());
  const fs::path bin = cache_.Path() / "Korvane" / "bin";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(bin)) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].substr(0, 9), "sing-box-");
  EXPECT_EQ(names[0].size(), 9u + 16u);
}

TEST_F(HandleTest, DiagnosticSummaryReadsTheFileBack) {
  EXPECT_EQ(DiagnosticSummaryOf(nullptr).error().Message(), "sing-box handle unavailable");
  Handle h(config(kTunConfig), options());
  auto summary = h.DiagnosticSummary();
  ASSERT_TRUE(summary) << summary.error().Message();
  EXPECT_TRUE(summary->TUNIPv4);
  EXPECT_TRUE(summary->TUNIPv6);
  h.Close();
}

TEST(WriteOut, ReusesReplacesAndVersions) {
  TempDir dir;
  const std::string target = (dir / "a" / "b").string();
  auto first = writeEmbeddedIn(target, "tool", asBytes("version one"));
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(testsupport::ReadFile(*first), "version one");
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "missing parents get 0700 too";

  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  const auto inode = st.st_ino;
  auto again = writeEmbeddedIn(target, "tool", asBytes("version one"));
  ASSERT_TRUE(again);
  ASSERT_EQ(::stat(again->c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode) << "identical bytes reuse the file";

  fs::resize_file(*first, 4);
  auto repaired = writeEmbeddedIn(target, "tool", asBytes("version one"));
  ASSERT_TRUE(repaired);
  EXPECT_EQ(testsupport::ReadFile(*repaired), "version one") << "a truncated file is replaced";

  // Same size, other bytes: only a check of the content can tell.
  { std::ofstream(*repaired, std::ios::binary | std::ios::trunc) << "version two"; }
  auto restored = writeEmbeddedIn(target, "tool", asBytes("version one"));
  ASSERT_TRUE(restored);
  EXPECT_EQ(testsupport::ReadFile(*restored), "version one")
      << "a same-size file with other bytes is replaced";

  ::chmod(first->c_str(), 0600);
  fs::remove(*first);
  fs::create_directory(*first);
  auto overDir = writeEmbeddedIn(target, "tool", asBytes("version one"));
  EXPECT_FALSE(overDir) << "a directory in the way is an error, not a reuse";
  fs::remove(*first);

  for (const auto& e : fs::directory_iterator(target)) {
    EXPECT_EQ(e.path().extension(), "") << "temporary file left: " << e.path();
  }
}

TEST(WriteOut, VersionedNamesFollowTheBytes) {
  TempDir cache;
  testsupport::ScopedEnv env("XDG_CACHE_HOME", cache.Path().string());
  auto empty = writeOnceVersioned("sing-box", ".bin", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "no embedded sing-box.bin");
  auto a = writeOnceVersioned("sing-box", "", asBytes("abc"));
  auto b = writeOnceVersioned("sing-box", "", asBytes("abd"));
  ASSERT_TRUE(a && b);
  // SHA-256("abc") begins ba7816bf8f01cfea.
  EXPECT_EQ(*a, (cache.Path() / "Korvane" / "bin" / "sing-box-ba7816bf8f01cfea").string());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(testsupport::ReadFile(*a), "abc");

  testsupport::ScopedEnv noCache("XDG_CACHE_HOME", std::nullopt);
  testsupport::ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_FALSE(writeOnceVersioned("sing-box", "", asBytes("abc")));
}

}  // namespace
}  // namespace korvane::sbox
