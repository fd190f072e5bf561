#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/engine_fakes.hpp"
#include "support/temp_dir.hpp"
#include "sysproxy/sysproxy.hpp"
#include "sysproxy/sysproxy_internal.hpp"

namespace korvane::sysproxy {
namespace {

// The outside world in memory: which tools exist, what ran, the environment;
// the journal in a private state directory.
struct World {
  World() { process.Set("XDG_STATE_HOME", state.Path().string()); }
  testsupport::TempDir state;
  testsupport::EnvChanges process;
  std::map<std::string, bool> tools;  // name -> succeeds
  std::vector<std::string> ran;
  std::map<std::string, std::string> env;
  std::string failSet;

  Hooks hooks() {
    Hooks h;
    h.hasCommand = [this](const std::string& n) { return tools.count(n) > 0; };
    h.setEnv = [this](const std::string& n, const std::string& v) -> base::Status {
      if (n == failSet) return base::Fail("read-only");
      env[n] = v;
      return {};
    };
    h.unsetEnv = [this](const std::string& n) -> base::Status {
      env.erase(n);
      return {};
    };
    h.run = [this](const std::string& n, const std::vector<std::string>& args) {
      std::string line = n;
      for (const auto& a : args) line += " " + a;
      ran.push_back(line);
      utils::CommandResult r;
      if (!tools[n]) {
        r.status = base::Fail("exit status 1");
        r.output = "no";
      }
      return r;
    };
    return h;
  }
};

TEST(SysProxy, BadAddressFailsBeforeAnyCommand) {
  struct Case {
    std::string addr, message;
  } cases[] = {
      {"127.0.0.1", "invalid addr \"127.0.0.1\": address 127.0.0.1: missing port in address"},
      {"::1:80", "invalid addr \"::1:80\": address ::1:80: too many colons in address"},
      {"127.0.0.1:http", "invalid port in \"127.0.0.1:http\": parse \"http\": invalid syntax"},
      {"127.0.0.1:", "invalid port in \"127.0.0.1:\": parse \"\": invalid syntax"},
  };
  for (const auto& c : cases) {
    World w;
    w.tools["gsettings"] = true;
    ScopedHooks scoped(w.hooks());
    auto st = SetSystemWideProxyHTTP(c.addr);
    ASSERT_FALSE(st) << c.addr;
    EXPECT_EQ(st.error().Message(), c.message);
    EXPECT_TRUE(w.ran.empty());
  }
}

TEST(SysProxy, BracketedIPv6HostIsAccepted) {
  World w;
  w.tools["gsettings"] = true;
  ScopedHooks scoped(w.hooks());
  ASSERT_TRUE(SetSystemWideProxyHTTP("[::1]:8080"));
  EXPECT_NE(std::find(w.ran.begin(), w.ran.end(), "gsettings set org.gnome.system.proxy.http host ::1"),
            w.ran.end());
}

TEST(SysProxy, EnvironmentFallbackSetsAndClearsAllEight) {
  World w;
  ScopedHooks scoped(w.hooks());
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:3128"));
  EXPECT_EQ(w.env, (std::map<std::string, std::string>{{"http_proxy", "http://127.0.0.1:3128"},
                                                       {"https_proxy", "http://127.0.0.1:3128"},
                                                       {"all_proxy", "http://127.0.0.1:3128"},
                                                       {"HTTP_PROXY", "http://127.0.0.1:3128"},
                                                       {"HTTPS_PROXY", "http://127.0.0.1:3128"},
                                                       {"ALL_PROXY", "http://127.0.0.1:3128"},
                                                       {"no_proxy", "localhost,127.0.0.1,::1,*.local"},
                                                       {"NO_PROXY", "localhost,127.0.0.1,::1,*.local"}}));
  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_TRUE(w.env.empty());
  EXPECT_TRUE(w.ran.empty());
}

TEST(SysProxy, EnvironmentFailureIsWrapped) {
  World w;
  w.failSet = "all_proxy";
  ScopedHooks scoped(w.hooks());
  auto st = SetSystemWideProxyHTTP("127.0.0.1:3128");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "set proxy env fallback: set all_proxy: read-only");
}

TEST(SysProxy, RestoreFailureNamesCommandArgumentsAndOutput) {
  World w;
  w.tools["gsettings"] = false;
  ScopedHooks scoped(w.hooks());
  auto path = JournalPath();
  ASSERT_TRUE(path);
  ASSERT_TRUE(internal::saveJournal(*path, {{"gnome", {{"org.gnome.system.proxy mode", "'auto'"}}}}));
  auto st = ResetSystemWideProxy();
  ASSERT_FALSE(st);
  EXPECT_EQ(
      st.error().Message(),
      "failed to reset desktop proxy settings: gnome: gsettings set org.gnome.system.proxy mode 'auto': "
      "exit status 1; out=no");
}

TEST(SysProxy, JournalPathFollowsTheStateDirectory) {
  testsupport::EnvChanges env;
  env.Set("XDG_STATE_HOME", "/s");
  env.Set("HOME", "/h");
  EXPECT_EQ(JournalPath().value(), "/s/korvane/proxy-journal.json");
  env.Set("XDG_STATE_HOME", "relative");
  EXPECT_EQ(JournalPath().value(), "/h/.local/state/korvane/proxy-journal.json");
  env.Unset("XDG_STATE_HOME");
  env.Unset("HOME");
  EXPECT_FALSE(JournalPath());
}

TEST(SysProxy, JournalRoundTripKeepsUnsetKeysApart) {
  const internal::Journal journal = {
      {"gnome",
       {{"org.gnome.system.proxy mode", "'auto'"}, {"org.gnome.system.proxy autoconfig-url", "'x'"}}},
      {"kde", {{"ProxyType", "2"}, {"httpsProxy", std::nullopt}}},
  };
  auto back = internal::decodeJournal(internal::encodeJournal(journal));
  ASSERT_TRUE(back) << back.error().Message();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].values, journal[0].values);
  EXPECT_EQ((*back)[1].desktop, "kde");
  EXPECT_EQ((*back)[1].values, journal[1].values);
}

// Only the desktops and keys the client writes itself are accepted, so a
// damaged file cannot make it write anything else.
TEST(SysProxy, JournalThatIsNotOursIsRefused) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"{}", "no \"desktops\" list"},
      {R"({"desktops":[{"desktop":"gnome"}]})", "a desktop entry without \"desktop\" or \"values\""},
      {R"({"desktops":[{"desktop":"windows","values":{}}]})", "unknown desktop \"windows\""},
      {R"({"desktops":[{"desktop":"kde","values":{"Proxy Config Script":"x"}}]})",
       "unknown kde key \"Proxy Config Script\""},
      {R"({"desktops":[{"desktop":"xfce","values":{"/general/mode":1}}]})",
       "xfce key \"/general/mode\" is not text"},
  };
  for (const auto& c : cases) {
    auto j = internal::decodeJournal(c.text);
    ASSERT_FALSE(j) << c.text;
    EXPECT_EQ(j.error().Message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace korvane::sysproxy
