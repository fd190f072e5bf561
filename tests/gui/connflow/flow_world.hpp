// The world a connection-flow test runs in: the real engine manager with the
// development engine on a private search path, the real gsettings on a
// private keyfile configuration, real preferences in a private file, a
// stand-in UI thread that runs the observer's calls in order, and a
// recording chat presence that a test can hold up.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "api/config_items.hpp"
#include "engine/manager.hpp"
#include "gui/app/preferences.hpp"
#include "gui/app/server_selection.hpp"
#include "gui/connflow/flow.hpp"
#include "support/engine_fakes.hpp"
#include "support/engine_process.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "utils/command.hpp"

namespace korvane::connflow {

using namespace std::chrono_literals;
using app::ConnState;

inline constexpr auto kWait = 20s;  // anti-hang bound for everything awaited

// Runs posted steps one after another on a thread of its own.
class TestUI {
 public:
  TestUI() : thread_([this] { run(); }) {}
  ~TestUI() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void Post(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
  }
  std::thread::id Id() const { return thread_.get_id(); }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

// Everything the flow told the UI, checked to arrive on the UI thread.
class Recorder : public Observer {
 public:
  explicit Recorder(const TestUI& ui) : ui_(ui) {}

  void OnState(ConnState s) override {
    record([&] { states.push_back(s); });
  }
  void OnStats(const traffic::TrafficStats& s) override {
    record([&] { stats.push_back(s); });
  }
  void OnStatsReset() override {
    record([&] { ++resets; });
  }
  void OnDialog(const Dialog& d) override {
    record([&] { dialogs.push_back(d); });
  }

  // Waits until pred holds over the recorded calls.
  bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kWait) {
    std::unique_lock lock(mu);
    return cv_.wait_for(lock, timeout, pred);
  }
  bool WaitLastState(ConnState s) {
    return WaitFor([&] { return !states.empty() && states.back() == s; });
  }
  ConnState LastState() {
    std::lock_guard lock(mu);
    return states.empty() ? ConnState::Idle : states.back();
  }
  std::size_t StatsCount() {
    std::lock_guard lock(mu);
    return stats.size();
  }

  std::mutex mu;  // guards the records
  std::vector<ConnState> states;
  std::vector<traffic::TrafficStats> stats;
  int resets = 0;
  std::vector<Dialog> dialogs;
  bool offUIThread = false;

 private:
  void record(const std::function<void()>& fn) {
    {
      std::lock_guard lock(mu);
      if (std::this_thread::get_id() != ui_.Id()) offUIThread = true;
      fn();
    }
    cv_.notify_all();
  }
  const TestUI& ui_;
  std::condition_variable cv_;
};

// The result a Done callback received.
class DoneWaiter {
 public:
  Done Callback() {
    return [this](const base::Status& st) {
      std::lock_guard lock(mu_);
      result_ = st;
      cv_.notify_all();
    };
  }
  std::optional<base::Status> Wait(std::chrono::milliseconds timeout = kWait) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return result_.has_value(); });
    return result_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<base::Status> result_;
};

// The chat presence's lines as sent; a test can hold a line up until it
// lets it go.
class PresenceRecorder {
 public:
  PresenceFunc Func() {
    return [this](const std::string& state, const std::string& details) {
      std::unique_lock lock(mu_);
      lines_.push_back(state + "|" + details);
      cv_.notify_all();
      cv_.wait_for(lock, kWait, [&] { return !held_.contains(state); });
    };
  }
  void Hold(const std::string& state) {
    std::lock_guard lock(mu_);
    held_.insert(state);
  }
  void Release(const std::string& state) {
    {
      std::lock_guard lock(mu_);
      held_.erase(state);
    }
    cv_.notify_all();
  }
  bool WaitSent(const std::string& line) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWait,
                        [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::set<std::string> held_;
};

// The desktop a connection runs on: the development engine on the search
// path, the real gsettings on a private keyfile configuration, a private
// temporary directory, no proxy variables. Also used by the window's tests.
class FlowDesktop {
 public:
  // Call once from the test's SetUp.
  void EnterDesktop() {
    // The real gsettings; on a slow desktop, setting the proxy mode takes 2 s;
    // on a held one it waits until the test lets go (30 s at most).
    tools.Add("gsettings", "if [ -f '" + (home / "slow").string() +
                               "' ]; then case \"$*\" in *'mode manual'*) /bin/sleep 2;; esac; fi\n"
                               "case \"$*\" in *'mode manual'*) n=0; while [ -f '" +
                               (home / "hold").string() +
                               "' ] && [ $n -lt 600 ]; do /bin/sleep 0.05; n=$((n+1)); done;; esac\n"
                               "exec /usr/bin/gsettings \"$@\"");
    tools.Add("notify-send");
    env.Set("PATH", tools.BinDir().string() + ":" + KORVANE_DEVENGINE_DIR);
    env.Set("TMPDIR", tmp.Path().string());
    env.Set("XDG_CONFIG_HOME", home.Path().string());
    env.Set("GSETTINGS_BACKEND", "keyfile");
    env.Unset("XDG_RUNTIME_DIR");  // the configurations go below tmp
    env.Set("DISPLAY", ":99");
    for (const char* v :
         {"KORVANE_TUN_STACK", "KORVANE_DEVENGINE_EXIT_AFTER_MS", "KORVANE_DEVENGINE_EXIT_STATUS",
          "KORVANE_DEVENGINE_IGNORE_SIGTERM", "KORVANE_DEVENGINE_CA_FILE", "http_proxy", "https_proxy",
          "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
      env.Unset(v);
    }
  }

  std::string gsettings(const std::string& schema, const std::string& key) {
    utils::CommandResult r = utils::RunCommand("/usr/bin/gsettings", {"get", schema, key});
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  std::string proxyMode() { return gsettings("org.gnome.system.proxy", "mode"); }

  void slowDesktop() { home.Write("slow", ""); }
  // Setting the proxy mode waits from holdDesktop until releaseDesktop.
  void holdDesktop() { home.Write("hold", ""); }
  void releaseDesktop() { std::filesystem::remove(home / "hold"); }

  testsupport::TempDir home;  // before tmp: its path is outside TMPDIR
  testsupport::TempDir tmp;
  testsupport::FakeTools tools;
  testsupport::EnvChanges env;
};

class FlowWorld : public ::testing::Test, protected FlowDesktop {
 protected:
  void SetUp() override {
    EnterDesktop();
    ASSERT_EQ(proxyMode(), "'none'");
    prefs = std::make_unique<app::Preferences>(prefsDir / "preferences.ini");
  }

  void TearDown() override {
    if (flow) flow->Shutdown();
    flow.reset();
    engine.reset();
    EXPECT_FALSE(rec.offUIThread) << "the observer was called off the UI thread";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return engineProcesses().empty(); }))
        << "an engine outlived the test";
    EXPECT_TRUE(testsupport::FilesUnder(tmp.Path()).empty()) << "a configuration file was left behind";
  }

  void makeFlow(std::function<void(FlowOptions&)> adjust = {}) {
    FlowOptions o;
    o.Engine = engine.get();
    o.Selection = &selection;
    o.Prefs = prefs.get();
    o.AccountName = [] { return std::string("user@example.org"); };
    o.Post = [this](std::function<void()> fn) { ui.Post(std::move(fn)); };
    o.Presence = presence.Func();
    if (adjust) adjust(o);
    flow = std::make_unique<ConnectionFlow>(std::move(o), rec);
  }

  // Lists one server for link and selects it; returns its id.
  std::string selectServer(const std::string& link, const std::string& name = "Test server") {
    api::ConfigItem item{name, link, api::StableConfigID(link)};
    selection.Apply({item}, item.ID);
    return item.ID;
  }

  // Connects and waits for the result.
  base::Status connect(const std::string& id, engine::Mode mode = engine::Mode::Proxy) {
    DoneWaiter done;
    flow->Connect(id, mode, done.Callback());
    auto r = done.Wait();
    if (!r) return base::Fail("connect did not finish");
    return *r;
  }

  // Live child processes that are engines (a test's own peers are not).
  std::vector<int> engineProcesses() {
    std::vector<int> out;
    for (int pid : testsupport::ChildPids()) {
      if (!peers.contains(pid)) out.push_back(pid);
    }
    return out;
  }

  testsupport::TempDir prefsDir;
  testsupport::LogCapture log;
  std::set<int> peers;  // child processes that belong to the test, not the flow

  TestUI ui;
  Recorder rec{ui};
  PresenceRecorder presence;
  std::unique_ptr<app::Preferences> prefs;
  std::unique_ptr<engine::Manager> engine = std::make_unique<engine::Manager>();
  app::ServerSelection selection;
  std::unique_ptr<ConnectionFlow> flow;
};

// A share link with no TLS to a loopback port: the probe is one TCP dial.
inline std::string plainLink(int port) {
  return "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:" + std::to_string(port) +
         "?security=none#srv";
}

}  // namespace korvane::connflow
