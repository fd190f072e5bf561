// The desktop proxy against the real configuration tools on private
// configuration, and recording fakes for the faults real tools cannot show.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/engine_fakes.hpp"
#include "support/temp_dir.hpp"
#include "sysproxy/sysproxy.hpp"

extern char** environ;

namespace korvane::sysproxy {
namespace {

using testsupport::EnvChanges;
using testsupport::FakeTools;
using testsupport::TempDir;
using Calls = std::vector<std::vector<std::string>>;

const char* const kProxyVars[] = {"http_proxy",  "https_proxy", "all_proxy", "HTTP_PROXY",
                                  "HTTPS_PROXY", "ALL_PROXY",   "no_proxy",  "NO_PROXY"};

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Runs a real tool by absolute path and returns what it printed.
std::string read(const std::string& tool, const std::vector<std::string>& args) {
  utils::CommandResult r = utils::RunCommand(tool, args);
  EXPECT_TRUE(r.status) << tool << ": " << r.output;
  return trimmed(r.output);
}

// The value of name in the environment of a program the client starts now;
// "<unset>" when it has none.
std::string childEnv(const std::string& name) {
  utils::CommandResult r = utils::RunCommand("/usr/bin/env", {});
  EXPECT_TRUE(r.status) << r.output;
  const std::string key = "\n" + name + "=";
  const std::string text = "\n" + r.output;
  const auto at = text.find(key);
  if (at == std::string::npos) return "<unset>";
  const auto start = at + key.size();
  return text.substr(start, text.find('\n', start) - start);
}

// A private search path and configuration home, the proxy variables unset.
class DesktopProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("PATH", tools.BinDir().string());
    env.Set("XDG_CONFIG_HOME", home.Path().string());
    env.Set("GSETTINGS_BACKEND", "keyfile");
    for (const char* v : kProxyVars) env.Unset(v);
  }
  std::string gsettings(const std::string& schema, const std::string& key) {
    return read("/usr/bin/gsettings", {"get", schema, key});
  }
  std::string kde(const std::string& key) {
    return read("/usr/bin/kreadconfig5", {"--file", "kioslaverc", "--group", "Proxy Settings", "--key", key});
  }
  TempDir home;
  FakeTools tools;
  EnvChanges env;
};

TEST_F(DesktopProxy, GnomeRealToolSetsManualAndResetKeepsHost) {
  tools.Link("gsettings", "/usr/bin/gsettings");
  tools.Add("kwriteconfig5");
  tools.Add("xfconf-query");

  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18081"));
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'manual'");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "host"), "'127.0.0.1'");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "port"), "18081");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.https", "host"), "'127.0.0.1'");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.https", "port"), "18081");
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "ignore-hosts"),
            "['localhost', '127.0.0.1', '::1', '*.local']");
  EXPECT_EQ(std::getenv("http_proxy"), nullptr);
  EXPECT_TRUE(tools.Calls().empty()) << "KDE or Xfce touched";

  env.Set("HTTPS_PROXY", "http://stale:1");
  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'none'");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "host"), "'127.0.0.1'");
  EXPECT_EQ(childEnv("HTTPS_PROXY"), "<unset>");
  EXPECT_TRUE(tools.Calls().empty());
}

TEST_F(DesktopProxy, KdeRealToolWritesKioslavercAndReconfigures) {
  tools.Link("kwriteconfig5", "/usr/bin/kwriteconfig5");
  tools.Add("qdbus");

  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18082"));
  EXPECT_EQ(kde("ProxyType"), "1");
  EXPECT_EQ(kde("httpProxy"), "http://127.0.0.1:18082");
  EXPECT_EQ(kde("httpsProxy"), "http://127.0.0.1:18082");
  EXPECT_EQ(kde("NoProxyFor"), "localhost,127.0.0.1,::1,*.local");
  EXPECT_TRUE(std::filesystem::exists(home / "kioslaverc"));

  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(kde("ProxyType"), "0");
  EXPECT_EQ(kde("httpProxy"), "http://127.0.0.1:18082");
  EXPECT_EQ(tools.CallsOf("qdbus"),
            (Calls{{"org.kde.kded5", "/kded", "reconfigure"}, {"org.kde.kded5", "/kded", "reconfigure"}}));
}

TEST_F(DesktopProxy, KdeReconfigureFailureDoesNotFailAndQdbus6IsPreferred) {
  tools.Link("kwriteconfig5", "/usr/bin/kwriteconfig5");
  tools.Add("qdbus");
  tools.Add("qdbus6");
  tools.FailOn("qdbus6");
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18083"));
  EXPECT_EQ(kde("ProxyType"), "1");
  EXPECT_EQ(tools.CallsOf("qdbus6").size(), 1u);
  EXPECT_TRUE(tools.CallsOf("qdbus").empty());
}

TEST_F(DesktopProxy, Kwriteconfig6IsPreferredOver5) {
  tools.Add("kwriteconfig6");
  tools.Add("kwriteconfig5");
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18084"));
  ASSERT_EQ(tools.CallsOf("kwriteconfig6").size(), 4u);
  EXPECT_EQ(tools.CallsOf("kwriteconfig6")[3],
            (std::vector<std::string>{"--file", "kioslaverc", "--group", "Proxy Settings", "--key",
                                      "NoProxyFor", "localhost,127.0.0.1,::1,*.local"}));
  EXPECT_TRUE(tools.CallsOf("kwriteconfig5").empty());
}

TEST_F(DesktopProxy, GnomeFailingFallsThroughToKde) {
  tools.Add("gsettings");
  tools.FailOn("gsettings", "port");
  tools.Link("kwriteconfig5", "/usr/bin/kwriteconfig5");
  tools.Add("xfconf-query");

  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18085"));
  // GNOME stopped at its first failure (the third call) and stays as far as it got.
  EXPECT_EQ(tools.CallsOf("gsettings").size(), 3u);
  EXPECT_EQ(kde("ProxyType"), "1");
  EXPECT_TRUE(tools.CallsOf("xfconf-query").empty());
  EXPECT_EQ(std::getenv("http_proxy"), nullptr);

  tools.FailOn("gsettings");
  ASSERT_TRUE(ResetSystemWideProxy()) << "the KDE reset succeeded";
  EXPECT_EQ(kde("ProxyType"), "0");
}

TEST_F(DesktopProxy, AllDesktopsFailingOnResetStillClearsEnvironment) {
  for (const char* t : {"gsettings", "kwriteconfig5", "xfconf-query"}) {
    tools.Add(t);
    tools.FailOn(t);
  }
  env.Set("http_proxy", "http://127.0.0.1:1");
  env.Set("NO_PROXY", "x");

  auto st = ResetSystemWideProxy();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(),
            "failed to reset desktop proxy settings: "
            "gnome: gsettings set org.gnome.system.proxy mode none: exit status 1; out=boom\n; "
            "kde: kwriteconfig5 --file kioslaverc --group Proxy Settings --key ProxyType 0: exit status 1; "
            "out=boom\n; "
            "xfce: xfconf-query -c xfce4-proxy -p /general/mode --create -t string -s none: exit status 1; "
            "out=boom\n");
  EXPECT_EQ(childEnv("http_proxy"), "<unset>");
  EXPECT_EQ(childEnv("NO_PROXY"), "<unset>");
}

// The variables reach the programs the client starts, and the client's own
// environment, which other threads read meanwhile, is never written.
TEST_F(DesktopProxy, AllDesktopsFailingOnSetUsesEnvironment) {
  for (const char* t : {"gsettings", "kwriteconfig5", "xfconf-query"}) {
    tools.Add(t);
    tools.FailOn(t);
  }
  char** const before = environ;
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18086"));
  for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    EXPECT_EQ(childEnv(v), "http://127.0.0.1:18086") << v;
    EXPECT_EQ(std::getenv(v), nullptr) << v;
  }
  EXPECT_EQ(childEnv("no_proxy"), "localhost,127.0.0.1,::1,*.local");
  EXPECT_EQ(childEnv("NO_PROXY"), "localhost,127.0.0.1,::1,*.local");
  EXPECT_EQ(std::getenv("no_proxy"), nullptr);
  EXPECT_EQ(tools.Calls().size(), 3u) << "each desktop stops at its first failure";

  ASSERT_FALSE(ResetSystemWideProxy());
  for (const char* v : kProxyVars) EXPECT_EQ(childEnv(v), "<unset>") << v;
  EXPECT_EQ(environ, before) << "the process environment was rewritten";
}

// A session bus of our own in the test's directory; xfconfd is activated on it
// and is made to end with it.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& dir) {
    utils::CommandResult r = utils::RunCommand(
        "/usr/bin/dbus-daemon",
        {"--session", "--fork", "--print-address=1", "--print-pid=1", "--address=unix:dir=" + dir.string()});
    if (!r.status) return;
    auto nl = r.output.find('\n');
    address_ = r.output.substr(0, nl);
    pid_ = std::atoi(r.output.c_str() + nl + 1);
  }
  ~PrivateBus() {
    const pid_t xfconfd = servicePid("org.xfce.Xfconf");
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    for (pid_t p : {pid_, xfconfd}) waitGone(p);
  }
  const std::string& Address() const { return address_; }

 private:
  pid_t servicePid(const std::string& name) const {
    if (address_.empty()) return 0;
    utils::CommandResult r = utils::RunCommand(
        "/usr/bin/dbus-send", {"--bus=" + address_, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                               "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name});
    auto pos = r.output.find("uint32 ");
    return r.status && pos != std::string::npos ? std::atoi(r.output.c_str() + pos + 7) : 0;
  }
  static void waitGone(pid_t pid) {
    if (pid <= 0) return;
    for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) {
      if (i == 250) ::kill(pid, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string address_;
  pid_t pid_ = 0;
};

TEST_F(DesktopProxy, XfceRealToolOnPrivateBus) {
  TempDir busDir;
  PrivateBus bus(busDir.Path());
  ASSERT_FALSE(bus.Address().empty());
  env.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  tools.Link("xfconf-query", "/usr/bin/xfconf-query");
  auto xfconf = [](const std::string& prop) {
    return read("/usr/bin/xfconf-query", {"-c", "xfce4-proxy", "-p", prop});
  };

  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18087"));
  EXPECT_EQ(xfconf("/general/mode"), "manual");
  EXPECT_EQ(xfconf("/general/http-host"), "127.0.0.1");
  EXPECT_EQ(xfconf("/general/http-port"), "18087");
  EXPECT_EQ(xfconf("/general/https-host"), "127.0.0.1");
  EXPECT_EQ(xfconf("/general/https-port"), "18087");
  EXPECT_EQ(xfconf("/general/ignore-hosts"),
            "Value is an array with 4 items:\n\nlocalhost\n127.0.0.1\n::1\n*.local");

  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(xfconf("/general/mode"), "none");
  EXPECT_EQ(xfconf("/general/http-port"), "18087");
}

}  // namespace
}  // namespace korvane::sysproxy
