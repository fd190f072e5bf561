// The manager against the development engine as a real child process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <re2/re2.h>
#include <future>
#include <stdexcept>

#include "base/context.hpp"
#include "base/format.hpp"
#include "engine/manager.hpp"
#include "engine_test_env.hpp"
#include "lifecycle/gate.hpp"
#include "utils/port.hpp"

namespace korvane::engine {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;
using Lines = std::vector<std::string>;

// Gives the number after the last colon, so an address ending in :9090 yields 9090. The address
// must contain a colon; the empty one of a stopped manager does not qualify.
int portOf(const std::string& addr) { return std::atoi(addr.c_str() + addr.rfind(':') + 1); }

// Holds a loopback port busy for the fixture's life.
class BusyPort {
 public:
  // The zeroed port lets the kernel choose, and the listening socket keeps that port taken until
  // the destructor closes it.
  BusyPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len);
    ::listen(fd_, 1);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    // The kernel reports the port in network byte order; the manager takes it in host order.
    port_ = ntohs(a.sin_port);
  }
  ~BusyPort() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

using ManagerProxy = EngineWorld;

TEST_F(ManagerProxy, StartConnectsAndStopUndoesEverything) {
  ExitRecorder exits;
  Manager m;
  // Zero for both ports leaves the choice to the manager, so the test has to learn the numbers
  // from what the run publishes.
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::Proxy, exits.Callback()));
  const std::string stats = m.StatsAddr();
  ASSERT_TRUE(RE2::FullMatch(stats, R"(127\.0\.0\.1:\d+)")) << stats;
  const std::string secret = m.StatsSecret();
  EXPECT_TRUE(RE2::FullMatch(secret, "[0-9a-f]{64}")) << secret;

  // This list holds only the writes, in order: the mode first, then the HTTP host, then the HTTP
  // port.
  const Lines calls = gsettings();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], "set org.gnome.system.proxy mode manual");
  // The third write ends in the port, so the text after its last space is the number.
  const int http = std::atoi(calls[2].substr(calls[2].rfind(' ') + 1).c_str());
  // A successful Start does not promise that the engine is listening yet, so the port is polled.
  ASSERT_TRUE(WaitUntil([&] { return testsupport::Listening(http); })) << "engine not on the HTTP port";
  ASSERT_EQ(notifications().size(), 1u);
  int socks = 0;
  // The HTTP number is fixed by the format call while the SOCKS number is captured, so the match
  // also supplies the value compared with the snapshot below.
  EXPECT_TRUE(RE2::FullMatch(
      notifications()[0],
      base::Fmt(R"(Korvane Connected\|HTTP 127\.0\.0\.1:%d \| SOCKS 127\.0\.0\.1:(\d+))", http), &socks))
      << notifications()[0];

  // The snapshot has to agree with what the desktop settings, the notification and the two
  // statistics getters said separately.
  const RunSnapshot running = m.Snapshot();
  EXPECT_TRUE(running.Running);
  EXPECT_EQ(running.Mode, Mode::Proxy);
  EXPECT_EQ(running.HTTPPort, http);
  EXPECT_EQ(running.SOCKSPort, socks);
  EXPECT_EQ(running.StatsPort, portOf(stats));
  EXPECT_EQ(running.StatsSecret, secret);

  // The statistics endpoint answers only with the run's secret.
  ASSERT_TRUE(WaitUntil([&] { return testsupport::Listening(portOf(stats)); }));
  EXPECT_EQ(testsupport::HttpGet(portOf(stats), "/connections", {"Authorization: Bearer " + secret}).status,
            200);
  EXPECT_EQ(testsupport::HttpGet(portOf(stats), "/connections").status, 401);

  // A second connect changes nothing.
  auto again = m.Start(kTestLink, 0, 0, Mode::Proxy);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(lifecycle::ErrAlreadyConnectedOrStopping()));
  EXPECT_EQ(gsettings().size(), 6u);
  EXPECT_EQ(notifications().size(), 1u);

  // None of the checks after this call polls, so Stop must have finished the whole teardown, the
  // engine's listener included, by the time it returns.
  m.Stop();
  EXPECT_EQ(m.StatsAddr(), "");
  EXPECT_EQ(m.StatsSecret(), "");
  const RunSnapshot stopped = m.Snapshot();
  EXPECT_FALSE(stopped.Running);
  EXPECT_EQ(stopped.HTTPPort, 0);
  EXPECT_EQ(stopped.StatsPort, 0);
  EXPECT_EQ(gsettings().back(), "set org.gnome.system.proxy mode none");
  EXPECT_EQ(notifications().back(), "Korvane Disconnected|Stopped");
  EXPECT_FALSE(testsupport::Listening(http));
  EXPECT_EQ(exits.Count(), 0u) << "Stop must not report an exit";
}

// A stop cancels the attempt and so ends the engine: the task that watches
// for the engine's end may finish the attempt before the stop does, and must
// still report no exit. Repeated, as the race is won only now and then.
TEST_F(ManagerProxy, NoStopIsReportedAsAnExit) {
  ExitRecorder exits;
  Manager m;
  for (int cycle = 0; cycle < 10; ++cycle) {
    ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::Proxy, exits.Callback())) << cycle;
    // Waiting for the listener makes each Stop meet a working engine rather than one that is still
    // starting.
    const int http = m.Snapshot().HTTPPort;
    ASSERT_TRUE(WaitUntil([&] { return testsupport::Listening(http); })) << cycle;
    m.Stop();
  }
  // All ten cycles share one recorder, so a single stray report from any of them breaks the zero.
  EXPECT_EQ(exits.Count(), 0u);
}

TEST_F(ManagerProxy, BusyRequestedPortIsReplacedEverywhere) {
  // Declared before the manager and therefore destroyed after it, so the port stays taken for the
  // whole run.
  BusyPort busy;
  Manager m;
  ASSERT_TRUE(m.Start(kTestLink, busy.Port(), 0, Mode::Proxy));
  const Lines calls = gsettings();
  ASSERT_GE(calls.size(), 3u);
  // The replacement is read from the desktop settings and then looked for in the notification and
  // on the engine itself; a stale number in one of the three places would show.
  const int http = std::atoi(calls[2].substr(calls[2].rfind(' ') + 1).c_str());
  EXPECT_NE(http, busy.Port());
  EXPECT_EQ(calls[1], "set org.gnome.system.proxy.http host 127.0.0.1");
  ASSERT_EQ(notifications().size(), 1u);
  EXPECT_NE(notifications()[0].find(base::Fmt("HTTP 127.0.0.1:%d |", http)), std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return testsupport::Listening(http); })) << "the engine uses the replacement";
  m.Stop();
}

// The system may hand out one free port twice in a row: a run never gets the
// same port for two of its listeners.
TEST_F(ManagerProxy, RepeatedPicksGiveDistinctPorts) {
  std::vector<int> free;
  // The system can repeat itself here too, so duplicates are dropped until three different ports
  // are collected.
  while (free.size() < 3) {
    auto p = utils::PickFreePort();
    ASSERT_TRUE(p);
    if (std::find(free.begin(), free.end(), *p) == free.end()) free.push_back(*p);
  }
  // Each pick repeats every port handed out before it, then a new one.
  std::vector<int> picks = {free[0], free[0], free[1], free[0], free[1], free[2]};
  std::size_t next = 0;
  ManagerOptions options;
  // HTTP takes the first pick, free[0]. SOCKS is offered free[0] again and moves on to free[1];
  // statistics skips free[0] and free[1] and gets free[2]. The modulo restarts the script after
  // six picks, so extra picks do not make at() throw.
  options.PickPort = [&]() -> base::Result<int> { return picks.at(next++ % picks.size()); };
  Manager m(options);
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::Proxy));
  const RunSnapshot run = m.Snapshot();
  EXPECT_EQ(run.HTTPPort, free[0]);
  EXPECT_EQ(run.SOCKSPort, free[1]);
  EXPECT_EQ(run.StatsPort, free[2]);
  EXPECT_TRUE(WaitUntil([&] { return testsupport::Listening(free[2]); })) << "the engine serves statistics";
  m.Stop();
}

TEST_F(ManagerProxy, StopWhenIdleDoesNothing) {
  Manager m;
  m.Stop();
  // This asks for more than an empty gsettings() would, since that helper leaves reads out.
  EXPECT_TRUE(tools.Calls().empty());
  EXPECT_EQ(m.StatsAddr(), "");
}

TEST_F(ManagerProxy, EngineDyingReportsOnceAndResetsProxy) {
  // Set before Start because a child process receives its environment when it is created.
  env.Set("KORVANE_DEVENGINE_EXIT_AFTER_MS", "300");
  env.Set("KORVANE_DEVENGINE_EXIT_STATUS", "3");
  ExitRecorder exits;
  Manager m;
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::Proxy, exits.Callback()));
  // Wait gives up after 20 seconds by default and then returns nothing, which does not equal the
  // text, so a missing report fails here instead of hanging.
  EXPECT_EQ(exits.Wait(), "exit status 3");
  // The disconnect notification may come after the exit callback, so it is polled for before the
  // checks on the last entries.
  EXPECT_TRUE(WaitUntil([&] { return notifications().size() == 2; }));
  EXPECT_EQ(notifications().back(), "Korvane Disconnected|Stopped");
  EXPECT_EQ(gsettings().back(), "set org.gnome.system.proxy mode none");
  EXPECT_EQ(m.StatsAddr(), "");
  EXPECT_TRUE(log.Contains("[sing-box exited] err=exit status 3"));
  m.Stop();
  EXPECT_EQ(exits.Count(), 1u);
  EXPECT_EQ(notifications().size(), 2u) << "a later Stop has nothing to undo";

  // The gate is free again once the finished attempt has left it (just after onExit).
  env.Unset("KORVANE_DEVENGINE_EXIT_AFTER_MS");
  // Start itself is the polled condition: tries made before the gate is free are refused, and the
  // first accepted one ends the polling with a run that the Stop below ends.
  EXPECT_TRUE(WaitUntil([&] { return m.Start(kTestLink, 0, 0, Mode::Proxy).has_value(); }));
  m.Stop();
}

// A failure escaping the caller's exit callback is logged on the manager's
// task; the program and the manager go on.
TEST_F(ManagerProxy, ThrowingExitCallbackIsLoggedAndTheManagerGoesOn) {
  env.Set("KORVANE_DEVENGINE_EXIT_AFTER_MS", "100");
  Manager m;
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::Proxy,
                      [](const std::optional<base::Error>&) { throw std::runtime_error("boom"); }));
  // The exception is thrown on the manager's thread, where no assertion here can catch it. Left
  // uncaught there, it would end the whole test program, so the log line is what shows that it was
  // handled.
  ASSERT_TRUE(WaitUntil([&] { return log.Contains("boom"); }));
  EXPECT_TRUE(log.Contains("[WARN] background task failed: boom"));
  env.Unset("KORVANE_DEVENGINE_EXIT_AFTER_MS");
  EXPECT_TRUE(WaitUntil([&] { return m.Start(kTestLink, 0, 0, Mode::Proxy).has_value(); }))
      << "the ended attempt left the gate";
  m.Stop();
}

TEST_F(ManagerProxy, StopAfterEffectsFailsStartWithCancellationAndUndoes) {
  // The connected notification takes a while, so Stop lands after the proxy was set.
  tools.Add("notify-send", "[ \"$5\" = 'Korvane Connected' ] && /bin/sleep 1");
  Manager m;
  // Start blocks in the slow notification, so it needs a thread of its own. The future is declared
  // after the manager and its destructor waits for the task, so the manager outlives the call even
  // when an assertion leaves the test early.
  auto started = std::async(std::launch::async, [&] { return m.Start(kTestLink, 0, 0, Mode::Proxy); });
  ASSERT_TRUE(WaitUntil([&] { return notifications().size() == 1; }));
  // This Stop has to undo the effects of a Start that has not returned yet, and that Start must
  // then report the cancellation instead of success.
  m.Stop();
  auto st = started.get();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Is(base::ErrCanceled()));
  EXPECT_EQ(st.error().Message(), "context canceled");
  EXPECT_EQ(gsettings().back(), "set org.gnome.system.proxy mode none");
  EXPECT_EQ(notifications().back(), "Korvane Disconnected|Stopped");
  EXPECT_EQ(m.StatsAddr(), "");
}

TEST_F(ManagerProxy, BadLinkFailsBeforeAnything) {
  Manager m;
  // The part before @ is empty, so the link fails to parse. The empty tool record below shows that
  // parsing comes before any effect on the desktop.
  auto st = m.Start("vless://@127.0.0.1:1", 0, 0, Mode::Proxy);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "parse link: VLESS id (uuid) missing before @");
  EXPECT_TRUE(tools.Calls().empty());
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::Proxy)) << "a failed first start frees the gate";
  m.Stop();
}

// A privilege tool that waits until its control pipe closes, as a user
// pondering the prompt would.
class ManagerPrivileged : public EngineWorld {
 protected:
  // The base SetUp goes first because it sets the search path and clears the variables that steer
  // the engine; the tool and options here build on that.
  void SetUp() override {
    EngineWorld::SetUp();
    tools.Add("pkexec", "while read -r _; do :; done");
    // A user id other than root sends TUN starts through pkexec. The interface lookup that always
    // fails keeps such a start from becoming ready, whatever interfaces the machine has.
    options.Handle.UserID = [] { return 1000u; };
    options.Handle.Interface = [](const std::string& name) -> base::Status {
      return base::Fail(base::Fmt("route ip+net: no such network interface %s", name));
    };
  }
  // Tests change this before they build their manager from it.
  ManagerOptions options;
};

TEST_F(ManagerPrivileged, StopDuringPromptCancelsStartWithoutEffects) {
  Manager m(options);
  auto started = std::async(std::launch::async, [&] { return m.Start(kTestLink, 0, 0, Mode::TUN); });
  // The recorded pkexec call is the sign that the prompt is open and Start is waiting in it.
  ASSERT_TRUE(WaitUntil([&] { return !tools.CallsOf("pkexec").empty(); }));

  // Proxy mode needs no privilege, yet it is refused as well: one gate covers all modes, and an
  // attempt holds it from its start, not only once it is connected.
  auto second = m.Start(kTestLink, 0, 0, Mode::Proxy);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().Is(lifecycle::ErrAlreadyConnectedOrStopping()));

  m.Stop();
  auto st = started.get();
  ASSERT_FALSE(st);
  // The prefix tells that the cancellation hit the launch of the engine. A Stop that lands after
  // the effects gives the bare "context canceled" instead.
  EXPECT_EQ(st.error().Message(), "start sing-box: context canceled");
  EXPECT_TRUE(gsettings().empty()) << "nothing was applied, so nothing is reset";
  EXPECT_TRUE(notifications().empty());
}

// What the window calls while the privilege prompt is open returns at once,
// and a setting stored meanwhile is there for the next start.
TEST_F(ManagerPrivileged, WindowCallsDoNotWaitForAStartInProgress) {
  Manager m(options);
  auto started = std::async(std::launch::async, [&] { return m.Start(kTestLink, 0, 0, Mode::TUN); });
  ASSERT_TRUE(WaitUntil([&] { return !tools.CallsOf("pkexec").empty(); }));

  struct Seen {
    RunSnapshot snapshot;
    std::string statsAddr, statsSecret;
  };
  // The calls run on another thread so that one that blocks shows up as an expired wait instead of
  // hanging the test.
  auto calls = std::async(std::launch::async, [&] {
    Seen seen{m.Snapshot(), m.StatsAddr(), m.StatsSecret()};
    m.SetTunDNSFallback(true);
    m.SetTunCustomDNS({"9.9.9.9"});
    m.SetTunIncludeApps({"firefox"});
    return seen;
  });
  // Far below the prompt's 120 s, far above any scheduling delay.
  const bool returned = calls.wait_for(20s) == std::future_status::ready;
  m.Stop();  // also releases calls that wait for the start
  ASSERT_TRUE(returned) << "a window call waited for the start in progress";
  const Seen seen = calls.get();
  // A start still in progress must look like no run at all, so none of its ports or secrets may be
  // visible yet.
  EXPECT_FALSE(seen.snapshot.Running);
  EXPECT_EQ(seen.snapshot.StatsPort, 0);
  EXPECT_EQ(seen.statsAddr, "");
  EXPECT_EQ(seen.statsSecret, "");
  auto st = started.get();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "start sing-box: context canceled");

  // The next start reads what was stored during the prompt.
  auto next = std::async(std::launch::async, [&] { return m.Start(kTestLink, 0, 0, Mode::AppVPN); });
  // The record still holds the prompt of the first start, so the second one is reached when the
  // count is 2.
  ASSERT_TRUE(WaitUntil([&] { return tools.CallsOf("pkexec").size() == 2; }));
  std::string config;
  // The files are read while the prompt is open, because the configuration is removed when the
  // attempt ends; TearDown fails on any that remain.
  for (const auto& f : testsupport::FilesUnder(tmp.Path())) config += testsupport::ReadFile(f);
  m.Stop();
  (void)next.get();
  EXPECT_NE(config.find("\"9.9.9.9\""), std::string::npos) << config;
  EXPECT_NE(config.find("78.157.42.100"), std::string::npos) << "the Iran fallback servers";
  EXPECT_NE(config.find("\"firefox\""), std::string::npos);
}

TEST_F(ManagerPrivileged, UnfinishedRollbackHoldsTheGateUntilTheProcessEnds) {
  // The prompt times out at once, and the privilege tool outlives every close
  // budget by a second after its control pipe closes.
  tools.Add("pkexec", "while read -r _; do :; done; /bin/sleep 2");
  // Even added up, the three limits of 200 ms make 600 ms, well below the tool's sleep of 2 s, so
  // the process is still alive when Start gives up.
  options.Handle.PrivilegedReadiness = 200ms;
  options.Handle.CloseBudget = 200ms;
  options.Handle.Exec = lifecycle::Exec(lifecycle::ExecOptions{.WatcherBudget = 200ms});
  Manager m(options);
  auto st = m.Start(kTestLink, 0, 0, Mode::TUN);
  ASSERT_FALSE(st);
  const std::string& msg = st.error().Message();
  // A search with rfind from position 0 can match only at the very beginning, so the result 0
  // means that the message has this prefix.
  EXPECT_EQ(msg.rfind("start sing-box: ", 0), 0u) << msg;
  EXPECT_NE(msg.find("; rollback incomplete: "), std::string::npos) << msg;

  // Start has returned its error, but its process still lives, so the attempt must keep the gate.
  auto held = m.Start(kTestLink, 0, 0, Mode::Proxy);
  ASSERT_FALSE(held);
  EXPECT_TRUE(held.error().Is(lifecycle::ErrAlreadyConnectedOrStopping()));

  // The late rollback finishes the attempt once the process has ended.
  ASSERT_TRUE(WaitUntil([] { return testsupport::ChildPids().empty(); }));
  // The gate opens slightly after the process has ended, hence another poll, limited to 5 seconds.
  EXPECT_TRUE(WaitUntil([&] { return m.Start(kTestLink, 0, 0, Mode::Proxy).has_value(); }, 5s));
  m.Stop();
  // The rollback was incomplete only when Start returned; once finished late, it must not be
  // logged as a failure.
  EXPECT_FALSE(log.Contains("[late rollback incomplete]"));
  EXPECT_EQ(notifications().size(), 2u) << "only the proxy run's connect and disconnect";
}

// TUN runs need root and a network namespace of the test's own.
class ManagerTun : public EngineWorld {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so the base SetUp does not run. The test body is
    // skipped, but TearDown still runs and then finds no child process and no file.
    if (!gPrivateNetwork) GTEST_SKIP() << "needs root for a private network namespace";
    EngineWorld::SetUp();
  }
  // Makes the engine print the given lines ms milliseconds after its start. The setting lies in
  // the environment, so every engine launched later inherits it, a restarted one included, until a
  // test unsets it.
  void notPollableAfter(
      int ms, const std::string& lines = "ERROR[0000] inbound/tun[tun-in]: read tun: not pollable") {
    env.Set("KORVANE_DEVENGINE_DELAYED_LINES", lines);
    env.Set("KORVANE_DEVENGINE_DELAY_MS", std::to_string(ms));
  }
};

// The resets of a TUN run find no proxy of the client's to give back: the
// desktop is read, never written.
TEST_F(ManagerTun, StartAndStopLeaveTheUsersProxyAlone) {
  Manager m;
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::TUN));
  // The raw record has entries while the filtered one below is empty, which together means that
  // gsettings was called only to read.
  EXPECT_FALSE(tools.CallsOf("gsettings").empty()) << "the desktop was not checked";
  EXPECT_TRUE(gsettings().empty());
  EXPECT_EQ(notifications(), (Lines{"Korvane Connected|TUN mode active"}));
  EXPECT_TRUE(log.Contains("[tun] using stack=gvisor"));
  m.Stop();
  EXPECT_TRUE(gsettings().empty());
  EXPECT_EQ(notifications().back(), "Korvane Disconnected|Stopped");
}

TEST_F(ManagerTun, EngineRefusingBeforeReadinessIsRolledBack) {
  // The interface would appear after 5000 ms, but the engine exits after 50 ms, so the exit comes
  // first by a wide margin.
  env.Set("KORVANE_DEVENGINE_TUN_DELAY_MS", "5000");
  env.Set("KORVANE_DEVENGINE_START_LINES", "FATAL[0000] decode config: unknown field \"x\"");
  env.Set("KORVANE_DEVENGINE_EXIT_AFTER_MS", "50");
  env.Set("KORVANE_DEVENGINE_EXIT_STATUS", "1");
  Manager m;
  auto st = m.Start(kTestLink, 0, 0, Mode::TUN);
  ASSERT_FALSE(st);
  EXPECT_EQ(
      st.error().Message().rfind("start sing-box: vpn process exited before tun readiness: exit status 1", 0),
      0u)
      << st.error().Message();
  // The failure comes before any effect, so there is nothing to reset and the desktop is not even
  // read.
  EXPECT_TRUE(tools.Calls().empty());
  EXPECT_EQ(m.StatsAddr(), "");
  for (const char* v : {"KORVANE_DEVENGINE_TUN_DELAY_MS", "KORVANE_DEVENGINE_START_LINES",
                        "KORVANE_DEVENGINE_EXIT_AFTER_MS"}) {
    env.Unset(v);
  }
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::TUN)) << "the gate is free after the rollback";
  m.Stop();
}

TEST_F(ManagerTun, NotPollableWalksTheStacksUntilNoneIsLeft) {
  // Each restarted engine inherits the line, so gvisor, mixed and system fail one after the other.
  // After the third no stack is left and the run ends with the error below.
  notPollableAfter(150);
  ExitRecorder exits;
  Manager m;
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::TUN, exits.Callback()));
  EXPECT_EQ(exits.Wait(),
            "vpn mode failed: tun backend \"system\" reported 'read tun: not pollable' and no further "
            "fallback stack "
            "remains");
  // Exact counts show that each stack was used once and that there were two retries for three
  // engine launches.
  EXPECT_EQ(log.Count("[tun] using stack=gvisor"), 1u);
  EXPECT_EQ(log.Count("[tun] retrying with fallback stack=mixed"), 1u);
  EXPECT_EQ(log.Count("[tun] using stack=mixed"), 1u);
  EXPECT_EQ(log.Count("[tun] retrying with fallback stack=system"), 1u);
  EXPECT_EQ(log.Count("[tun] using stack=system"), 1u);
  EXPECT_EQ(m.StatsAddr(), "");
  m.Stop();
  // Three engine processes have ended by now, but they belong to one run, so the caller hears of
  // one exit.
  EXPECT_EQ(exits.Count(), 1u);
  EXPECT_EQ(notifications().back(), "Korvane Disconnected|Stopped");
}

TEST_F(ManagerTun, FallbackStackIsKeptAndSecondPhraseDoesNothing) {
  // Both lines carry the phrase, the second in capitals; if each one caused a retry, the log would
  // show two.
  notPollableAfter(150, "x read tun: not pollable\nREAD TUN: NOT POLLABLE again");
  ExitRecorder exits;
  Manager m;
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::TUN, exits.Callback()));
  // The running engine keeps the environment it was launched with, so this affects only its
  // replacement. It has to happen before the restart, and the 150 ms delay leaves time for that.
  env.Unset("KORVANE_DEVENGINE_DELAYED_LINES");  // the restarted engine behaves
  ASSERT_TRUE(WaitUntil([&] { return log.Contains("[tun] using stack=mixed"); }));
  ASSERT_TRUE(WaitUntil([&] { return !m.StatsAddr().empty(); }));
  EXPECT_EQ(log.Count("[tun] retrying with fallback stack="), 1u) << "only the first phrase of a run counts";
  m.Stop();

  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::TUN));
  // The first of the two lines comes from the restart in the earlier run, the second from this
  // connect, which did not go back to gvisor.
  EXPECT_EQ(log.Count("[tun] using stack=mixed"), 2u) << "the next connect keeps the fallback stack";
  m.Stop();
  EXPECT_EQ(exits.Count(), 0u);
}

TEST_F(ManagerTun, SettingsReachTheNextRunOnly) {
  // Joins the text of every file below the temporary directory, so the test depends on neither the
  // name nor the number of configuration files.
  auto runConfig = [&] {
    std::string text;
    for (const auto& f : testsupport::FilesUnder(tmp.Path())) text += testsupport::ReadFile(f);
    return text;
  };
  Manager m;
  m.SetTunCustomDNS({"9.9.9.9"});
  m.SetTunDNSFallback(true);
  m.SetTunIncludeApps({"firefox"});
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::AppVPN));
  std::string text = runConfig();
  EXPECT_NE(text.find("\"9.9.9.9\""), std::string::npos);
  EXPECT_NE(text.find("78.157.42.100"), std::string::npos) << "the Iran fallback servers";
  EXPECT_NE(text.find("\"firefox\""), std::string::npos);
  m.SetTunDNSFallback(false);
  // Equal text shows that the setter did not rewrite the file under the running engine.
  EXPECT_EQ(runConfig(), text) << "a running engine keeps its configuration";
  m.Stop();

  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::TUN));
  text = runConfig();
  EXPECT_NE(text.find("\"9.9.9.9\""), std::string::npos);
  // The fallback was switched off during the previous run and takes effect here, while the custom
  // server stored before that run is still in use.
  EXPECT_EQ(text.find("78.157.42.100"), std::string::npos);
  EXPECT_EQ(text.find("firefox"), std::string::npos) << "only App VPN tunnels chosen programs";
  m.Stop();
}

TEST_F(ManagerTun, AppVpnNeverFallsBack) {
  notPollableAfter(50);
  Manager m;
  m.SetTunIncludeApps({"curl"});
  ASSERT_TRUE(m.Start(kTestLink, 0, 0, Mode::AppVPN));
  EXPECT_EQ(notifications(), (Lines{"Korvane Connected|App VPN mode active"}));
  // The phrase must be in the log first; otherwise the missing retry would prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return log.Contains("read tun: not pollable"); }));
  // Something that must not happen cannot be polled for, so a retry gets 200 ms to show itself
  // before the log is checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(log.Contains("[tun] retrying"));
  // An address that is still published shows that the run went on despite the engine's message.
  EXPECT_NE(m.StatsAddr(), "");
  m.Stop();
}

}  // namespace
}  // namespace korvane::engine
