// The connection flow with the real engine manager, the development engine
// and the real gsettings: connect, disconnect, refusals, failures, an engine
// that ends by itself, and log-out or quit while a connect is under way.
#include <signal.h>

#include "base/context.hpp"
#include "flow_world.hpp"
#include "gui/i18n/tr.hpp"
#include "support/devengine_peers.hpp"

namespace korvane::connflow {
namespace {

using testsupport::WaitUntil;

// A loopback port that accepts connections and never says a word: enough
// for the probe's plain dial, and a TLS handshake to it never completes.
struct SilentServer {
  testsupport::PageServer server{16};
  int Port() const { return server.Port(); }
};

// Follows one full round and compares each outside effect with the flow's state: desktop proxy,
// stored last server, presence lines and the locked selection. Both directions are checked, since
// a disconnect must undo what the connect set.
TEST_F(FlowWorld, ConnectSetsTheDesktopProxyAndDisconnectPutsItBack) {
  SilentServer server;
  const std::string link = plainLink(server.Port());
  const std::string id = selectServer(link);
  makeFlow();

  ASSERT_TRUE(connect(id)) << "connect failed";
  EXPECT_EQ(flow->State(), ConnState::Connected);
  // The state above is the flow's own; this waits until the change has been delivered to the
  // recorder too.
  ASSERT_TRUE(rec.WaitLastState(ConnState::Connected));
  const engine::RunSnapshot run = engine->Snapshot();
  ASSERT_TRUE(run.Running);
  EXPECT_EQ(proxyMode(), "'manual'");
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "host"), "'127.0.0.1'");
  // The desktop must point at the port this run really uses, so the expected value comes from the
  // snapshot.
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "port"), std::to_string(run.HTTPPort));
  // The last server is stored under the account, so the lookup needs the user's address.
  EXPECT_EQ(prefs->LastConnectedServerID("user@example.org"), id);
  EXPECT_TRUE(presence.WaitSent("Connected|Test server"));

  // The selection is locked while connected.
  EXPECT_FALSE(selection.SelectByID(id));

  DoneWaiter done;
  ASSERT_TRUE(flow->Disconnect(done.Callback()));
  auto r = done.Wait();
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(flow->State(), ConnState::Idle);
  EXPECT_EQ(proxyMode(), "'none'");
  EXPECT_FALSE(engine->Snapshot().Running);
  EXPECT_TRUE(presence.WaitSent("Disconnected|Idle"));
  {
    std::lock_guard lock(rec.mu);
    // The whole list is compared, so a repeated, skipped or extra state fails as well.
    EXPECT_EQ(rec.states, (std::vector<ConnState>{ConnState::Connecting, ConnState::Connected,
                                                  ConnState::Disconnecting, ConnState::Idle}));
    EXPECT_GE(rec.resets, 1);
    EXPECT_TRUE(rec.dialogs.empty());
  }
  EXPECT_EQ(presence.Lines().front(), "Connecting|Test server");

  // Only from connected.
  EXPECT_FALSE(flow->Disconnect());
}

// Each case is turned down by a check made before anything starts, so the state never moves. A
// null dialogKey marks the refusal that stays silent: the server selected is no longer the one
// asked for.
TEST_F(FlowWorld, RefusedConnectsChangeNothingAndOnlySomeAsk) {
  SilentServer server;
  const std::string link = plainLink(server.Port());
  struct Case {
    const char* name;
    bool listServer;
    std::string requestedID;
    engine::Mode mode;
    // A pointer lets the table name errors that functions return by reference; Is then compares by
    // identity of the error, not by its text.
    const base::Error* err;
    const char* dialogKey;  // nullptr: no dialog
  };
  // Worked out from the link before any server is listed, because the table needs it; the last
  // case must ask for the listed server to get as far as the program list.
  const std::string id = api::StableConfigID(link);
  const std::vector<Case> cases = {
      {"no server", false, "", engine::Mode::Proxy, &app::ErrNoSelectedServer(), "dialog.select_or_enter"},
      {"selection moved", true, std::string(64, 'a'), engine::Mode::Proxy, &app::ErrSelectionChanged(),
       nullptr},
      {"app vpn without programs", true, id, engine::Mode::AppVPN, &ErrAppListEmpty(),
       "dialog.appvpn.empty_apps"},
  };
  // Blanks and empty lines only, which must count as no programs at all.
  prefs->SetAppVPNApps("  \n\n");
  makeFlow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.listServer) {
      selectServer(link);
    } else {
      // Empties the list, so that nothing is selected in this case.
      selection.Apply({}, "");
    }
    std::size_t dialogsBefore = 0;
    {
      // The lock lives only in this block, so the recorder's mutex is free again while connect
      // runs.
      std::lock_guard lock(rec.mu);
      dialogsBefore = rec.dialogs.size();
    }
    auto r = connect(c.requestedID, c.mode);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(*c.err)) << r.error().Message();
    EXPECT_EQ(flow->State(), ConnState::Idle);
    // Posts are in order: the dialog, if any, came before the result.
    std::lock_guard lock(rec.mu);
    // The recorded states are never cleared in this loop, so this covers the earlier cases too.
    EXPECT_TRUE(rec.states.empty()) << "the state moved";
    if (c.dialogKey != nullptr) {
      ASSERT_EQ(rec.dialogs.size(), dialogsBefore + 1);
      EXPECT_EQ(rec.dialogs.back().title, "Korvane");
      EXPECT_EQ(rec.dialogs.back().text, i18n::Tr(c.dialogKey));
    } else {
      EXPECT_EQ(rec.dialogs.size(), dialogsBefore);
    }
  }
  // After all cases: a refusal comes before any engine process and any presence line.
  EXPECT_TRUE(engineProcesses().empty());
  EXPECT_TRUE(presence.Lines().empty());
}

// Two ways for the probe to fail: a port nobody listens on refuses at once, while the silent
// server accepts the connection and lets the TLS handshake hang. The same flow object then has to
// connect normally, so a failure may leave nothing behind.
TEST_F(FlowWorld, UnreachableServerFailsAtTheProbeAndTheNextConnectWorks) {
  SilentServer silent;
  const int refused = testsupport::FreeLoopbackPort();
  struct Case {
    const char* name;
    std::string link;
  };
  const std::vector<Case> cases = {
      {"refused", plainLink(refused)},
      {"tls never answers", "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:" +
                                std::to_string(silent.Port()) + "?security=tls&sni=localhost#srv"},
  };
  // Bounds the handshake that never completes, so that case ends after about half a second.
  makeFlow([](FlowOptions& o) { o.ProbeTimeout = 500ms; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = selectServer(c.link);
    auto r = connect(id);
    ASSERT_FALSE(r);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the port and the cause after it differ per case.
    EXPECT_EQ(r.error().Message().rfind("server is unreachable: dial 127.0.0.1:", 0), 0u)
        << r.error().Message();
    EXPECT_EQ(flow->State(), ConnState::Idle);
    ASSERT_TRUE(rec.WaitLastState(ConnState::Idle));
    std::lock_guard lock(rec.mu);
    ASSERT_FALSE(rec.dialogs.empty());
    // An unreachable server is reported as information; an engine that cannot start is reported as
    // an error.
    EXPECT_EQ(rec.dialogs.back().kind, Dialog::Kind::Info);
    EXPECT_EQ(rec.dialogs.back().title, i18n::Tr("dialog.connection_failed.title"));
    const std::string probeError = r.error().Message().substr(std::string("server is unreachable: ").size());
    EXPECT_NE(rec.dialogs.back().text.find(probeError), std::string::npos) << rec.dialogs.back().text;
  }
  EXPECT_TRUE(engineProcesses().empty()) << "an engine was started for an unreachable server";
  EXPECT_TRUE(presence.WaitSent("Disconnected|Idle"));

  const std::string id = selectServer(plainLink(silent.Port()));
  EXPECT_TRUE(connect(id));
  EXPECT_EQ(flow->State(), ConnState::Connected);
}

// The step callback brackets the probe and the wait after it, before the
// engine starts; a probe that fails has no wait.
TEST_F(FlowWorld, StepCallbackBracketsTheProbeAndTheWaitBeforeTheEngine) {
  SilentServer server;
  std::mutex mu;
  std::vector<std::string> steps;
  makeFlow([&](FlowOptions& o) {
    o.ProbeTimeout = 500ms;
    // The callback may run on another thread than the test, hence the mutex around the list.
    o.OnStep = [&](ConnectStep step, bool begins) {
      std::lock_guard lock(mu);
      // Each entry holds the step, + or - for begin or end, and a mark if the engine runs. A probe
      // begun too late would give "probe+ engine" and fail the comparison below.
      steps.push_back(std::string(step == ConnectStep::Probe ? "probe" : "settle") + (begins ? "+" : "-") +
                      (engine->Snapshot().Running ? " engine" : ""));
    };
  });
  ASSERT_TRUE(connect(selectServer(plainLink(server.Port()))));
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(steps, (std::vector<std::string>{"probe+", "probe-", "settle+", "settle-"}));
    // Cleared so that the second connect is compared on its own.
    steps.clear();
  }
  DoneWaiter done;
  ASSERT_TRUE(flow->Disconnect(done.Callback()));
  // The flow must be idle again before another connect is accepted.
  ASSERT_TRUE(done.Wait());

  ASSERT_FALSE(connect(selectServer(plainLink(testsupport::FreeLoopbackPort()))));
  std::lock_guard lock(mu);
  // The failed probe still reports its end, so whoever shows the step is not left with an open
  // one.
  EXPECT_EQ(steps, (std::vector<std::string>{"probe+", "probe-"}));
}

TEST_F(FlowWorld, EngineThatCannotStartShowsItsErrorAndReturnsToIdle) {
  SilentServer server;
  const std::string id = selectServer(plainLink(server.Port()));
  // The search path is cut down to the test's own tools before the connect, so the probe succeeds
  // and the failure falls on the engine's start.
  env.Set("PATH", tools.BinDir().string());  // no sing-box anywhere, none embedded
  makeFlow();
  auto r = connect(id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message().rfind("start sing-box: ", 0), 0u) << r.error().Message();
  EXPECT_EQ(flow->State(), ConnState::Idle);
  ASSERT_TRUE(rec.WaitLastState(ConnState::Idle));
  std::lock_guard lock(rec.mu);
  // Asserted before element 0 is read, and exactly one: the failure must not be reported twice.
  ASSERT_EQ(rec.dialogs.size(), 1u);
  EXPECT_EQ(rec.dialogs[0].kind, Dialog::Kind::Error);
  EXPECT_EQ(rec.dialogs[0].text, r.error().Message());
  EXPECT_EQ(proxyMode(), "'none'");
}

TEST_F(FlowWorld, EngineKilledFromOutsideReturnsToIdleAndStopsTheStatistics) {
  SilentServer server;
  const std::string id = selectServer(plainLink(server.Port()));
  makeFlow([](FlowOptions& o) { o.StatsPeriod = 100ms; });
  ASSERT_TRUE(connect(id));
  // Two samples, not one, show that the poll repeats and that there is a running loop to stop.
  ASSERT_TRUE(rec.WaitFor([&] { return rec.stats.size() >= 2; })) << "no statistics while connected";
  auto pids = engineProcesses();
  // Guards the index below, and makes sure the signal goes to the only engine there is.
  ASSERT_EQ(pids.size(), 1u);
  ::kill(pids[0], SIGKILL);

  ASSERT_TRUE(rec.WaitLastState(ConnState::Idle));
  EXPECT_EQ(flow->State(), ConnState::Idle);
  // Awaited, since the proxy may be put back a little after the idle state is shown.
  EXPECT_TRUE(WaitUntil([&] { return proxyMode() == "'none'"; }));
  EXPECT_TRUE(presence.WaitSent("Disconnected|Idle"));
  const std::size_t samples = rec.StatsCount();
  std::this_thread::sleep_for(500ms);  // five periods of the old loop
  EXPECT_EQ(rec.StatsCount(), samples) << "statistics went on after the engine ended";
  std::lock_guard lock(rec.mu);
  EXPECT_GE(rec.resets, 1);
  // An engine that ends by itself brings the flow back to idle without a dialog.
  EXPECT_TRUE(rec.dialogs.empty());
}

// The engine's end races with the connect's own report, and the delays move it across that moment.
// Whichever side wins, flow, UI, process and proxy must all end up idle.
TEST_F(FlowWorld, EngineEndingRightAfterItIsReadyNeverStaysConnected) {
  SilentServer server;
  const std::string id = selectServer(plainLink(server.Port()));
  makeFlow();
  // Around the moment the connect reports: before, during and after it.
  for (const char* ms : {"0", "2", "10", "40"}) {
    SCOPED_TRACE(ms);
    // The engine takes its environment when it is started, so the delay is set before each
    // connect.
    env.Set("KORVANE_DEVENGINE_EXIT_AFTER_MS", ms);
    (void)connect(id);  // either result is right; what stays on screen is what counts
    EXPECT_TRUE(WaitUntil([&] { return flow->State() == ConnState::Idle; }));
    ASSERT_TRUE(rec.WaitLastState(ConnState::Idle)) << "the UI was left showing a connection";
    // Also separates the rounds: no engine of this one may be left when the next one connects.
    EXPECT_TRUE(WaitUntil([&] { return engineProcesses().empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return proxyMode() == "'none'"; }));
  }
}

// The engine ends while the connect is still announcing itself: the connect
// must take that end as its own and never report the connection.
TEST_F(FlowWorld, EngineEndingBeforeTheConnectIsReportedLeavesItIdle) {
  SilentServer server;
  const std::string id = selectServer(plainLink(server.Port()));
  makeFlow();
  env.Set("KORVANE_DEVENGINE_EXIT_AFTER_MS", "200");
  // Holds the connect inside its announcement, which makes the race certain: the engine's 200 ms
  // run out while the connect still waits here.
  presence.Hold("Connected");
  DoneWaiter connected;
  // Started without waiting, because the result cannot come before the release below.
  flow->Connect(id, engine::Mode::Proxy, connected.Callback());
  ASSERT_TRUE(presence.WaitSent("Connected|Test server"));
  // The log line proves that the end was noticed during the hold; releasing earlier could let the
  // connect finish first.
  ASSERT_TRUE(
      WaitUntil([&] { return log.Contains("sing-box exited before the connection was reported"); }, kWait));
  presence.Release("Connected");

  auto r = connected.Wait();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_TRUE(r->error().Is(ErrEndedAtStart())) << r->error().Message();
  EXPECT_EQ(flow->State(), ConnState::Idle);
  ASSERT_TRUE(rec.WaitLastState(ConnState::Idle));
  std::lock_guard lock(rec.mu);
  // No Connected in between: the UI goes straight from Connecting back to Idle.
  EXPECT_EQ(rec.states, (std::vector<ConnState>{ConnState::Connecting, ConnState::Idle}));
  EXPECT_TRUE(rec.dialogs.empty());
}

TEST_F(FlowWorld, ConnectDuringADisconnectIsNotIdle) {
  SilentServer server;
  const std::string id = selectServer(plainLink(server.Port()));
  makeFlow();
  ASSERT_TRUE(connect(id));
  presence.Hold("Disconnected");  // the disconnect task waits before its stop
  DoneWaiter disconnected;
  // Accepted at once, but its task now waits in the held presence line, so the flow stays between
  // connected and idle.
  ASSERT_TRUE(flow->Disconnect(disconnected.Callback()));
  ASSERT_TRUE(presence.WaitSent("Disconnected|Idle"));

  // Returns although the disconnect is held: the refusal does not wait for it.
  auto r = connect(id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "VPN connection is not idle");
  EXPECT_TRUE(rec.dialogs.empty());

  presence.Release("Disconnected");
  // The refused connect must not have disturbed the disconnect, which still ends with success.
  auto d = disconnected.Wait();
  ASSERT_TRUE(d && *d);
  EXPECT_EQ(flow->State(), ConnState::Idle);
  EXPECT_EQ(proxyMode(), "'none'");
}

// Log-out (Cancel) or quit (Shutdown) at several points of a connect: before
// the probe, while the engine starts and sets the desktop proxy, and after.
TEST_F(FlowWorld, LogOutOrQuitDuringAConnectLeavesNoEngineAndNoProxy) {
  SilentServer server;
  const std::string id = selectServer(plainLink(server.Port()));
  // Widens the moment between the engine's start and the end of the connect, so the DuringStart
  // rounds hit it reliably.
  slowDesktop();  // the start spends seconds setting the desktop proxy
  enum class When { BeforeProbe, DuringStart, Connected };
  // Six rounds, log-out and quit at three points each, every one with a flow of its own.
  for (bool quit : {false, true}) {
    for (When when : {When::BeforeProbe, When::DuringStart, When::Connected}) {
      SCOPED_TRACE(std::string(quit ? "quit" : "log-out") + " at " + std::to_string(static_cast<int>(when)));
      makeFlow();
      // Stops the connect at its first announcement, before it reaches the probe.
      if (when == When::BeforeProbe) presence.Hold("Connecting");
      DoneWaiter connected;
      flow->Connect(id, engine::Mode::Proxy, connected.Callback());
      if (when == When::BeforeProbe) {
        ASSERT_TRUE(presence.WaitSent("Connecting|Test server"));
      }
      if (when == When::DuringStart) {
        // A visible engine process is the sign that the start is under way, while the slow desktop
        // still keeps the connect from finishing.
        ASSERT_TRUE(WaitUntil([&] { return !engineProcesses().empty(); })) << "the engine never started";
      }
      if (when == When::Connected) {
        ASSERT_TRUE(connected.Wait());
      }

      if (quit) {
        // Let go first here: Shutdown is a plain call without a callback, and a connect still held
        // could not come to its end during it.
        presence.Release("Connecting");
        flow->Shutdown();
      } else {
        DoneWaiter cancelled;
        // The other order from the quit: the cancel is in place before the connect is let go, so
        // the connect wakes up already cancelled.
        flow->Cancel(cancelled.Callback());
        presence.Release("Connecting");
        auto c = cancelled.Wait();
        ASSERT_TRUE(c && *c) << (c ? c->error().Message() : "no result");
        EXPECT_EQ(flow->State(), ConnState::Idle);
        // In the Connected rounds the result was taken above; only an interrupted connect still
        // owes one, and it must be the cancellation.
        if (when != When::Connected) {
          auto r = connected.Wait();
          ASSERT_TRUE(r);
          ASSERT_FALSE(*r) << "the connect went on after the log-out";
          EXPECT_TRUE(r->error().Is(base::ErrCanceled())) << r->error().Message();
        }
      }
      EXPECT_TRUE(WaitUntil([&] { return engineProcesses().empty(); })) << "an engine is left";
      EXPECT_EQ(proxyMode(), "'none'");
      EXPECT_EQ(flow->State(), ConnState::Idle);
      // The flow is destroyed before the states are cleared, so the next round begins with a new
      // flow and an empty list.
      flow.reset();
      std::lock_guard lock(rec.mu);
      EXPECT_TRUE(rec.dialogs.empty()) << "a stopped connect showed " << rec.dialogs.back().text;
      rec.states.clear();
    }
  }
}

}  // namespace
}  // namespace korvane::connflow
