// The desktop proxy against the real configuration tools on private
// configuration, and recording fakes for the faults real tools cannot show.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/engine_fakes.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "sysproxy/sysproxy.hpp"

// posix_spawn takes the child's environment as an argument, and one test compares this pointer
// before and after a connect and a reset.
extern char** environ;

namespace korvane::sysproxy {
namespace {

using testsupport::EnvChanges;
using testsupport::FakeTools;
using testsupport::TempDir;
using Calls = std::vector<std::vector<std::string>>;

// Both spellings are listed because programs differ in which one they read. SetUp unsets them all,
// so a value from the outer shell cannot decide a result.
const char* const kProxyVars[] = {"http_proxy",  "https_proxy", "all_proxy", "HTTP_PROXY",
                                  "HTTPS_PROXY", "ALL_PROXY",   "no_proxy",  "NO_PROXY"};

// Takes off the newline a tool ends its output with. The quotes stay: gsettings prints a string as
// 'manual' and a number as 18081, and the expectations below are written that way.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Runs a real tool by absolute path and returns what it printed.
std::string read(const std::string& tool, const std::vector<std::string>& args) {
  // An absolute path goes round the fixture's PATH, so the test's own reads and writes are not
  // mixed with the recorded calls of the client.
  utils::CommandResult r = utils::RunCommand(tool, args);
  // A failed tool marks the test as failed but does not stop it; the caller still gets whatever
  // was printed.
  EXPECT_TRUE(r.status) << tool << ": " << r.output;
  return trimmed(r.output);
}

// The value of name in the environment of a program the client starts now;
// "<unset>" when it has none.
std::string childEnv(const std::string& name) {
  // The program prints the environment RunCommand gave it, which can differ from what getenv finds
  // in this process.
  utils::CommandResult r = utils::RunCommand("/usr/bin/env", {});
  EXPECT_TRUE(r.status) << r.output;
  // The newline ties the name to the start of a line, and the one put before the output lets the
  // first line match too. With the text "\nA=1\nB=2" and the name B, the key is found at 4 and the
  // value starts at 7. No newline follows it, so the length passed to substr is far too large and
  // is cut at the end of the text, giving "2".
  const std::string key = "\n" + name + "=";
  const std::string text = "\n" + r.output;
  const auto at = text.find(key);
  if (at == std::string::npos) return "<unset>";
  const auto start = at + key.size();
  return text.substr(start, text.find('\n', start) - start);
}

// The calls of one fake tool that write, without the reads.
Calls writes(const FakeTools& tools, const std::string& name) {
  Calls out;
  for (auto& c : tools.CallsOf(name)) {
    // A gsettings read begins with get. An xfconf-query read has four arguments, as in -c
    // xfce4-proxy -p /general/mode, while a write of that property has nine, with --create, the
    // type and the value. Calls of any other tool count as writes.
    const bool read = (name == "gsettings" && c.at(0) == "get") || (name == "xfconf-query" && c.size() == 4);
    if (!read) out.push_back(c);
  }
  return out;
}

// A private search path, configuration home and state directory, the proxy
// variables unset.
class DesktopProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    // PATH names the fake tool directory alone, so a tool that the test neither links nor adds
    // cannot be found through it, whatever the machine has installed.
    env.Set("PATH", tools.BinDir().string());
    env.Set("XDG_CONFIG_HOME", home.Path().string());
    env.Set("XDG_STATE_HOME", state.Path().string());
    // The keyfile backend keeps settings in a file below XDG_CONFIG_HOME, so the real gsettings
    // works away from the user's own settings database.
    env.Set("GSETTINGS_BACKEND", "keyfile");
    for (const char* v : kProxyVars) env.Unset(v);
    journal = state / "korvane" / "proxy-journal.json";
  }
  std::string gsettings(const std::string& schema, const std::string& key) {
    return read("/usr/bin/gsettings", {"get", schema, key});
  }
  void gsettingsSet(const std::string& schema, const std::string& key, const std::string& value) {
    read("/usr/bin/gsettings", {"set", schema, key, value});
  }
  // The GNOME proxy as one line, for comparing whole states.
  std::string gnome() {
    // The line covers the mode, the PAC address, the ignore list and the http and https pairs.
    // Other schemas, such as socks, are not in it, so a test that cares about them must read them
    // itself.
    std::string out;
    for (const char* k : {"mode", "autoconfig-url", "ignore-hosts"})
      out += gsettings("org.gnome.system.proxy", k) + " ";
    for (const char* s : {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https"}) {
      out += gsettings(s, "host") + ":" + gsettings(s, "port") + " ";
    }
    return out;
  }
  // A KDE key, "<unset>" when kioslaverc lacks it.
  std::string kde(const std::string& key) {
    // The default is printed for a key that is missing, which sets it apart from a key that is
    // there without a value.
    return read("/usr/bin/kreadconfig5",
                {"--file", "kioslaverc", "--group", "Proxy Settings", "--key", key, "--default", "<unset>"});
  }
  std::vector<std::string> journalsAside() const {
    std::vector<std::string> out;
    // directory_iterator throws on a missing directory, and the client may not have created this
    // one yet.
    if (!std::filesystem::exists(state / "korvane")) return out;
    for (const auto& e : std::filesystem::directory_iterator(state / "korvane")) {
      // rfind with position 0 matches a prefix only, so the live proxy-journal.json is not
      // counted.
      if (e.path().filename().string().rfind("proxy-journal.json.corrupt-", 0) == 0) out.push_back(e.path());
    }
    return out;
  }
  TempDir home;
  TempDir state;
  std::filesystem::path journal;
  FakeTools tools;
  // Declared last and therefore destroyed first, while the directories named in the changed
  // variables still exist.
  EnvChanges env;
};

// A company PAC file: the user's own setting comes back whole after a
// connect, a second connect and a disconnect.
TEST_F(DesktopProxy, GnomePacSurvivesConnectAndDisconnect) {
  // This link runs the real tool and leaves no recorded call. The two fakes below are there to be
  // found and must still stay uncalled, because GNOME accepts the proxy first.
  tools.Link("gsettings", "/usr/bin/gsettings");
  tools.Add("kwriteconfig5");
  tools.Add("xfconf-query");
  gsettingsSet("org.gnome.system.proxy", "mode", "auto");
  gsettingsSet("org.gnome.system.proxy", "autoconfig-url", "http://wpad.corp.example/proxy.pac");
  // Taken before the connect, so the comparison at the end covers the keys the client overwrites
  // as well as those it should leave alone.
  const std::string user = gnome();

  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18081"));
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'manual'");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "host"), "'127.0.0.1'");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "port"), "18081");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.https", "host"), "'127.0.0.1'");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.https", "port"), "18081");
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "ignore-hosts"),
            "['localhost', '127.0.0.1', '::1', '*.local']");
  struct stat st {};
  ASSERT_EQ(::stat(journal.c_str(), &st), 0) << "no journal before the first write";
  // The mask keeps the nine permission bits; 0600 lets the owner alone read and write the journal.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::getenv("http_proxy"), nullptr);
  EXPECT_TRUE(tools.Calls().empty()) << "KDE or Xfce touched";

  // A second connect while the first's values are still set records nothing new.
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18091"));
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "port"), "18091");

  // This variable comes from the test, not from a connect; after the reset a started program must
  // not inherit it either.
  env.Set("HTTPS_PROXY", "http://stale:1");
  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(gnome(), user);
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "autoconfig-url"), "'http://wpad.corp.example/proxy.pac'");
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(childEnv("HTTPS_PROXY"), "<unset>");
  EXPECT_TRUE(tools.Calls().empty());

  // Disconnected again (the reset before a TUN connect): nothing to give back, nothing touched.
  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(gnome(), user);
}

// The user's mode is manual before, during and after the connect, so giving back the mode alone
// would not pass: host, port and ignore list have to return as well.
TEST_F(DesktopProxy, GnomeManualUserProxySurvives) {
  tools.Link("gsettings", "/usr/bin/gsettings");
  gsettingsSet("org.gnome.system.proxy", "mode", "manual");
  gsettingsSet("org.gnome.system.proxy.http", "host", "proxy.corp.example");
  gsettingsSet("org.gnome.system.proxy.http", "port", "3128");
  gsettingsSet("org.gnome.system.proxy", "ignore-hosts", "['intranet.corp.example', 'localhost']");
  const std::string user = gnome();

  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18082"));
  // Without this check the last comparison would also hold if the connect had changed nothing.
  ASSERT_NE(gnome(), user);
  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(gnome(), user);
}

// Without a journal the reset leaves what is not the client's alone and
// switches off only the client's own loopback proxy.
TEST_F(DesktopProxy, ResetWithoutJournalTouchesOnlyTheClientsLoopbackProxy) {
  tools.Link("gsettings", "/usr/bin/gsettings");
  struct Case {
    const char* what;
    const char* host;
    const char* port;
    const char* ignore;
    const char* modeAfter;
  } cases[] = {
      {"a foreign proxy", "proxy.corp.example", "3128", "['localhost']", "'manual'"},
      {"the user's own local proxy", "127.0.0.1", "8118", "['localhost', '127.0.0.0/8', '::1']", "'manual'"},
      {"the client's loopback proxy", "127.0.0.1", "18083", "['localhost','127.0.0.1','::1','*.local']",
       "'none'"},
      {"the client's loopback proxy by name", "localhost", "18083",
       "['localhost','127.0.0.1','::1','*.local']", "'none'"},
  };
  for (const auto& c : cases) {
    // Each round writes all four keys again, so a mode of none left by one row cannot decide the
    // next.
    gsettingsSet("org.gnome.system.proxy", "mode", "manual");
    gsettingsSet("org.gnome.system.proxy.http", "host", c.host);
    gsettingsSet("org.gnome.system.proxy.http", "port", c.port);
    gsettingsSet("org.gnome.system.proxy", "ignore-hosts", c.ignore);
    ASSERT_TRUE(ResetSystemWideProxy()) << c.what;
    EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), c.modeAfter) << c.what;
    // The host stays in every row, even where the proxy is switched off: this reset changes the
    // mode and leaves the address in place.
    EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "host"), std::string("'") + c.host + "'") << c.what;
  }
}

// The client's own loopback values are never recorded as the user's: not when
// they are still set from a run that left no journal, and not over a journal
// a crashed run left behind.
TEST_F(DesktopProxy, ClientLoopbackIsNeverRecordedAsPrevious) {
  tools.Link("gsettings", "/usr/bin/gsettings");
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18084"));
  std::filesystem::remove(journal);  // a run from before the journal, or one that could not write it
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18085"));
  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'none'");

  gsettingsSet("org.gnome.system.proxy", "mode", "auto");
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18086"));
  const std::string crashed = testsupport::ReadFile(journal);
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18087"));  // the next run's connect, before any recovery
  // The journal must be byte for byte the one of the first connect, which holds the user's auto.
  // At the second connect the desktop showed just the client's own port 18086.
  EXPECT_EQ(testsupport::ReadFile(journal), crashed);
  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'auto'");
}

// A child that sets the desktop proxy and dies by SIGKILL, as a crashed client does.
void setThenKill(const std::string& addr) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper's standard output becomes the write end of the pipe, so its "ready" line arrives
  // here.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string helper = KORVANE_SYSPROXY_HELPER;
  char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>("set"),
                  const_cast<char*>(addr.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ASSERT_EQ(rc, 0);
  char buf[16] = {};
  // Blocks until the helper has printed ready, which it does after its proxy call succeeded, so
  // the kill meets a client whose settings are written. The write end is already closed in this
  // process; a helper that exits early therefore gives 0 bytes instead of a read that never
  // returns.
  const ssize_t n = ::read(out[0], buf, sizeof buf - 1);
  ::close(out[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // These checks return from the function when they fail, so they come after the kill and the
  // waitpid; the child is gone and reaped by then.
  ASSERT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "ready\n");
  // SIGKILL cannot be caught, so no cleanup of the helper's own has run and the desktop is left as
  // a crash leaves it.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(DesktopProxy, KilledClientsProxyIsGivenBackAtTheNextStart) {
  tools.Link("gsettings", "/usr/bin/gsettings");
  gsettingsSet("org.gnome.system.proxy", "mode", "auto");
  gsettingsSet("org.gnome.system.proxy", "autoconfig-url", "http://wpad.corp.example/proxy.pac");
  const std::string user = gnome();

  // The helper receives this process's environ and so works on the same private configuration and
  // journal that the test reads.
  setThenKill("127.0.0.1:18088");
  ASSERT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'manual'") << "the killed client set the proxy";
  ASSERT_TRUE(std::filesystem::exists(journal));

  // Created after the connect and just before the recovery, so the exact comparison below sees the
  // recovery's lines alone.
  testsupport::LogCapture log;
  RecoverFromJournal();
  EXPECT_EQ(gnome(), user);
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                "[startup] gave back the desktop proxy (gnome) left by a run that did not end cleanly"}));

  RecoverFromJournal();  // a clean start: nothing to do, nothing said
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(gnome(), user);
}

// An unusable journal is renamed aside and never written to the desktop; the
// client's loopback proxy is switched off and the start goes on.
TEST_F(DesktopProxy, UnusableJournalIsKeptAsideAndTheProxyReset) {
  tools.Link("gsettings", "/usr/bin/gsettings");
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut short", "{\"desktops\":[{\"desktop\":\"gnome\",\"val"},
      {"not a journal", "[1,2,3]"},
      {"a key the client never writes",
       R"({"desktops":[{"desktop":"gnome","values":{"org.gnome.system.proxy.socks host":"'evil'"}}]})"},
  };
  for (const auto& c : cases) {
    // Connecting first in each round puts the client's loopback proxy on the desktop, which the
    // recovery then has to switch off without help from the journal.
    ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18089")) << c.what;
    // The unnamed stream truncates the journal and closes it at the end of the statement, so the
    // recovery reads the complete replacement text.
    std::ofstream(journal) << c.text;
    testsupport::LogCapture log;
    RecoverFromJournal();
    EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'none'") << c.what;
    // The third row is well-formed JSON that asks for a socks host of 'evil'; this shows that the
    // recovery did not apply it.
    EXPECT_EQ(gsettings("org.gnome.system.proxy.socks", "host"), "''") << c.what;
    EXPECT_FALSE(std::filesystem::exists(journal)) << c.what;
    const auto aside = journalsAside();
    ASSERT_EQ(aside.size(), 1u) << c.what;
    EXPECT_EQ(testsupport::ReadFile(aside[0]), c.text);
    ASSERT_EQ(log.Lines().size(), 1u) << c.what;
    // A prefix check up to the opening parenthesis leaves the reason unchecked, and the search
    // below then looks for the new file name.
    EXPECT_EQ(
        log.Lines()[0].rfind("[WARN] desktop proxy journal " + journal.string() + " cannot be used (", 0), 0u)
        << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find("; kept as " + aside[0]), std::string::npos) << log.Lines()[0];
    // Removed so that the next round again finds exactly one file set aside.
    std::filesystem::remove(aside[0]);
  }
}

TEST_F(DesktopProxy, KdeRealToolRoundTripAndReconfigures) {
  tools.Link("kwriteconfig5", "/usr/bin/kwriteconfig5");
  tools.Link("kreadconfig5", "/usr/bin/kreadconfig5");
  tools.Add("qdbus");
  auto userSet = [](const std::string& key, const std::string& value) {
    read("/usr/bin/kwriteconfig5",
         {"--file", "kioslaverc", "--group", "Proxy Settings", "--key", key, value});
  };
  // The user's type is the same 1 that the client writes, so the type cannot tell a connect from a
  // restore; the addresses and NoProxyFor do that.
  userSet("ProxyType", "1");
  userSet("httpProxy", "http://proxy.corp.example:3128");
  // The user has this key but no httpsProxy. After the reset the one must exist again and the
  // other must be gone.
  userSet("NoProxyFor", "");
  userSet("Proxy Config Script", "http://wpad.corp.example/proxy.pac");

  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18090"));
  EXPECT_EQ(kde("ProxyType"), "1");
  EXPECT_EQ(kde("httpProxy"), "http://127.0.0.1:18090");
  EXPECT_EQ(kde("httpsProxy"), "http://127.0.0.1:18090");
  EXPECT_EQ(kde("NoProxyFor"), "localhost,127.0.0.1,::1,*.local");

  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(kde("ProxyType"), "1");
  EXPECT_EQ(kde("httpProxy"), "http://proxy.corp.example:3128");
  EXPECT_EQ(kde("httpsProxy"), "<unset>") << "a key the user never had is removed again";
  EXPECT_EQ(kde("NoProxyFor"), "");
  EXPECT_EQ(kde("Proxy Config Script"), "http://wpad.corp.example/proxy.pac");
  EXPECT_FALSE(std::filesystem::exists(journal));
  // One call belongs to the connect and one to the reset, both with the same arguments.
  EXPECT_EQ(tools.CallsOf("qdbus"),
            (Calls{{"org.kde.kded5", "/kded", "reconfigure"}, {"org.kde.kded5", "/kded", "reconfigure"}}));
}

TEST_F(DesktopProxy, KdeReconfigureFailureDoesNotFailAndQdbus6IsPreferred) {
  tools.Link("kwriteconfig5", "/usr/bin/kwriteconfig5");
  tools.Add("qdbus");
  tools.Add("qdbus6");
  // The fault is in the preferred tool. A failing qdbus6 does not make the client turn to qdbus,
  // and the connect still succeeds because the settings themselves were written.
  tools.FailOn("qdbus6");
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18083"));
  EXPECT_EQ(kde("ProxyType"), "1");
  EXPECT_EQ(tools.CallsOf("qdbus6").size(), 1u);
  EXPECT_TRUE(tools.CallsOf("qdbus").empty());
}

TEST_F(DesktopProxy, Kwriteconfig6IsPreferredOver5) {
  tools.Add("kwriteconfig6");
  tools.Add("kwriteconfig5");
  tools.Add("kreadconfig6");
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18084"));
  // One write for each key that the round trip test checks after a connect: ProxyType, httpProxy,
  // httpsProxy and NoProxyFor. Index 3 is the last of them, so the bypass list is written after
  // the other three.
  ASSERT_EQ(tools.CallsOf("kwriteconfig6").size(), 4u);
  EXPECT_EQ(tools.CallsOf("kwriteconfig6")[3],
            (std::vector<std::string>{"--file", "kioslaverc", "--group", "Proxy Settings", "--key",
                                      "NoProxyFor", "localhost,127.0.0.1,::1,*.local"}));
  EXPECT_EQ(tools.CallsOf("kreadconfig6").size(), 4u) << "the earlier values are read with the same version";
  EXPECT_TRUE(tools.CallsOf("kwriteconfig5").empty());
}

TEST_F(DesktopProxy, GnomeFailingFallsThroughToKdeAndBothAreGivenBack) {
  tools.Add("gsettings");
  // The fault is tied to port, so it hits the reading of the earlier values as well as the third
  // write, while the two writes before it get through.
  tools.FailOn("gsettings", "port");
  tools.Link("kwriteconfig5", "/usr/bin/kwriteconfig5");
  tools.Link("kreadconfig5", "/usr/bin/kreadconfig5");
  tools.Add("xfconf-query");

  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18085"));
  // GNOME stopped at its first failure (the third write) and stays as far as it got.
  EXPECT_EQ(writes(tools, "gsettings").size(), 3u);
  EXPECT_EQ(kde("ProxyType"), "1");
  // KDE accepted the proxy, so the search for a desktop ended there and Xfce was not tried.
  EXPECT_TRUE(tools.CallsOf("xfconf-query").empty());
  EXPECT_EQ(std::getenv("http_proxy"), nullptr);

  // GNOME's earlier values could not be read, so its mode is switched off as
  // before; KDE gets exactly its own back.
  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(writes(tools, "gsettings").back(),
            (std::vector<std::string>{"set", "org.gnome.system.proxy", "mode", "none"}));
  // The real kreadconfig5 found no such keys before the connect, so giving them back means
  // removing them, not writing a type of 0.
  EXPECT_EQ(kde("ProxyType"), "<unset>");
  EXPECT_EQ(kde("httpProxy"), "<unset>");
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// Every restore fails: the error names each desktop, the journal stays for
// the next try, and the environment is still cleared.
TEST_F(DesktopProxy, AllDesktopsFailingOnResetStillClearsEnvironment) {
  for (const char* t : {"gsettings", "kwriteconfig5", "xfconf-query"}) tools.Add(t);
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18092"));
  for (const char* t : {"gsettings", "kwriteconfig5", "xfconf-query"}) tools.FailOn(t);
  // The first connect ended at GNOME, which accepted it. Now all three tools fail, so this one
  // passes through every desktop before it reaches the environment.
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18092")) << "falls back to the environment";
  // Set by the test, so the check at the end covers a variable that was already in the process
  // environment next to those of the fallback.
  env.Set("NO_PROXY", "x");

  auto st = ResetSystemWideProxy();
  ASSERT_FALSE(st);
  // Each part holds the desktop, the full command line, the exit status and the output. The
  // newline before each semicolon belongs to the tool's own output, "boom\n".
  EXPECT_EQ(st.error().Message(),
            "failed to reset desktop proxy settings: "
            "gnome: gsettings set org.gnome.system.proxy mode none: exit status 1; out=boom\n; "
            "kde: kwriteconfig5 --file kioslaverc --group Proxy Settings --key ProxyType 0: exit status 1; "
            "out=boom\n; "
            "xfce: xfconf-query -c xfce4-proxy -p /general/mode --create -t string -s none: exit status 1; "
            "out=boom\n");
  EXPECT_TRUE(std::filesystem::exists(journal));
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
  // Adding a variable with setenv can move this array, so the pointer is compared at the end in
  // addition to the getenv checks.
  char** const before = environ;
  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18086"));
  for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    EXPECT_EQ(childEnv(v), "http://127.0.0.1:18086") << v;
    EXPECT_EQ(std::getenv(v), nullptr) << v;
  }
  EXPECT_EQ(childEnv("no_proxy"), "localhost,127.0.0.1,::1,*.local");
  EXPECT_EQ(childEnv("NO_PROXY"), "localhost,127.0.0.1,::1,*.local");
  EXPECT_EQ(std::getenv("no_proxy"), nullptr);
  for (const char* t : {"gsettings", "kwriteconfig5", "xfconf-query"}) {
    // Reads are filtered out first, so the one call left is the write that failed.
    EXPECT_EQ(writes(tools, t).size(), 1u) << t << " stops at its first failure";
  }

  // The tools still fail, so the reset reports an error, yet the variables must be gone for
  // programs started afterwards.
  ASSERT_FALSE(ResetSystemWideProxy());
  for (const char* v : kProxyVars) EXPECT_EQ(childEnv(v), "<unset>") << v;
  EXPECT_EQ(environ, before) << "the process environment was rewritten";
}

// A session bus of our own in the test's directory; xfconfd is activated on it
// and is made to end with it.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& dir) {
    // With --fork the command returns while the daemon runs on in the background. It prints its
    // address on the first line and its pid on the second.
    utils::CommandResult r = utils::RunCommand(
        "/usr/bin/dbus-daemon",
        {"--session", "--fork", "--print-address=1", "--print-pid=1", "--address=unix:dir=" + dir.string()});
    // After a failure the address stays empty and the pid 0. The destructor then has nothing to
    // signal or wait for, and the test stops at its address check.
    if (!r.status) return;
    auto nl = r.output.find('\n');
    address_ = r.output.substr(0, nl);
    // For "unix:path=/x\n42\n" the number starts just past the first newline, and atoi stops at
    // the second, giving 42.
    pid_ = std::atoi(r.output.c_str() + nl + 1);
  }
  ~PrivateBus() {
    // The pid has to be asked for while the bus still runs; once the daemon is gone nobody answers
    // the question.
    const pid_t xfconfd = servicePid("org.xfce.Xfconf");
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    // xfconfd is sent no signal here: it should end when its bus does, and waitGone kills it if it
    // stays.
    for (pid_t p : {pid_, xfconfd}) waitGone(p);
  }
  const std::string& Address() const { return address_; }

 private:
  pid_t servicePid(const std::string& name) const {
    if (address_.empty()) return 0;
    utils::CommandResult r = utils::RunCommand(
        "/usr/bin/dbus-send", {"--bus=" + address_, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                               "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name});
    // The reply has the pid in a form such as "uint32 4711"; the 7 added below skips the word and
    // its space.
    auto pos = r.output.find("uint32 ");
    return r.status && pos != std::string::npos ? std::atoi(r.output.c_str() + pos + 7) : 0;
  }
  static void waitGone(pid_t pid) {
    // 0 stands for a process that was not found. Passed to kill it would mean the caller's whole
    // process group, so it must not get further.
    if (pid <= 0) return;
    // Signal 0 sends nothing and tests whether the pid exists. 500 rounds of 10 ms bound the wait
    // at about 5 seconds, with SIGKILL halfway at round 250. The daemon has detached itself and is
    // not a direct child, hence polling instead of waitpid.
    for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) {
      if (i == 250) ::kill(pid, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string address_;
  pid_t pid_ = 0;
};

TEST_F(DesktopProxy, XfceRealToolRoundTripOnPrivateBus) {
  // Declared before the bus and so destroyed after it; the directory with the socket outlives the
  // daemon.
  TempDir busDir;
  PrivateBus bus(busDir.Path());
  ASSERT_FALSE(bus.Address().empty());
  // The client's xfconf-query and the test's direct calls now reach the same bus. The daemon was
  // started after SetUp, so an xfconfd activated on it inherits the private configuration home.
  env.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  tools.Link("xfconf-query", "/usr/bin/xfconf-query");
  auto xfconf = [](const std::string& prop) {
    utils::CommandResult r = utils::RunCommand("/usr/bin/xfconf-query", {"-c", "xfce4-proxy", "-p", prop});
    // A query for a property that does not exist fails, so a failure is an answer here and not a
    // test error as it is in read.
    return r.status ? trimmed(r.output) : std::string("<unset>");
  };
  auto userSet = [](std::vector<std::string> args) {
    // The inserted arguments end with -p, so the first element a caller passes must be the
    // property path.
    args.insert(args.begin(), {"-c", "xfce4-proxy", "--create", "-p"});
    read("/usr/bin/xfconf-query", args);
  };
  userSet({"/general/mode", "-t", "string", "-s", "manual"});
  userSet({"/general/http-host", "-t", "string", "-s", "proxy.corp.example"});
  userSet({"/general/http-port", "-t", "int", "-s", "3128"});
  // --force-array stores a list even for one item. The reset has to bring back an array of one,
  // not a plain string, and the last ignore-hosts check tells the two apart.
  userSet({"/general/ignore-hosts", "--force-array", "-t", "string", "-s", "intranet.corp.example"});

  ASSERT_TRUE(SetSystemWideProxyHTTP("127.0.0.1:18087"));
  EXPECT_EQ(xfconf("/general/mode"), "manual");
  EXPECT_EQ(xfconf("/general/http-host"), "127.0.0.1");
  EXPECT_EQ(xfconf("/general/http-port"), "18087");
  EXPECT_EQ(xfconf("/general/https-host"), "127.0.0.1");
  EXPECT_EQ(xfconf("/general/https-port"), "18087");
  // An array is printed as a heading, a blank line and one item per line; trimmed has taken off
  // the final newline.
  EXPECT_EQ(xfconf("/general/ignore-hosts"),
            "Value is an array with 4 items:\n\nlocalhost\n127.0.0.1\n::1\n*.local");

  ASSERT_TRUE(ResetSystemWideProxy());
  EXPECT_EQ(xfconf("/general/mode"), "manual");
  EXPECT_EQ(xfconf("/general/http-host"), "proxy.corp.example");
  EXPECT_EQ(xfconf("/general/http-port"), "3128");
  EXPECT_EQ(xfconf("/general/https-host"), "<unset>");
  EXPECT_EQ(xfconf("/general/https-port"), "<unset>");
  EXPECT_EQ(xfconf("/general/ignore-hosts"), "Value is an array with 1 items:\n\nintranet.corp.example");
  EXPECT_FALSE(std::filesystem::exists(journal));
}

}  // namespace
}  // namespace korvane::sysproxy
