// The world a manager test runs in: the development engine and recording
// desktop tools on a private search path, a private temporary directory, and
// nothing of the developer's desktop in reach.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/error.hpp"
#include "support/engine_fakes.hpp"
#include "support/engine_process.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace korvane::engine {

// Set by the test main when the process runs in its own network namespace.
extern bool gPrivateNetwork;

inline const char* const kTestLink =
    "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:9?security=none#t";

class EngineWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    tools.Add("gsettings");
    tools.Add("notify-send");
    env.Set("PATH", tools.BinDir().string() + ":" + KORVANE_DEVENGINE_DIR);
    env.Set("TMPDIR", tmp.Path().string());
    env.Unset("XDG_RUNTIME_DIR");  // the configurations go below tmp
    // The desktop proxy journal.
    env.Set("XDG_STATE_HOME", state.Path().string());
    env.Set("DISPLAY", ":99");
    for (const char* v :
         {"KORVANE_TUN_STACK", "KORVANE_DEVENGINE_START_LINES", "KORVANE_DEVENGINE_DELAYED_LINES",
          "KORVANE_DEVENGINE_DELAY_MS", "KORVANE_DEVENGINE_EXIT_AFTER_MS", "KORVANE_DEVENGINE_EXIT_STATUS",
          "KORVANE_DEVENGINE_TUN_DELAY_MS", "http_proxy"}) {
      env.Unset(v);
    }
  }
  void TearDown() override {
    EXPECT_TRUE(testsupport::WaitUntil([] { return testsupport::ChildPids().empty(); }))
        << "a child process outlived the test";
    EXPECT_TRUE(testsupport::FilesUnder(tmp.Path()).empty()) << "a configuration file was left behind";
  }

  // The notifications shown, as "title|body".
  std::vector<std::string> notifications() const {
    std::vector<std::string> out;
    for (const auto& c : tools.CallsOf("notify-send")) out.push_back(c.at(4) + "|" + c.at(5));
    return out;
  }
  // The gsettings writes, arguments joined by spaces (the reads of the
  // user's earlier values are left out).
  std::vector<std::string> gsettings() const {
    std::vector<std::string> out;
    for (const auto& c : tools.CallsOf("gsettings")) {
      if (c.at(0) == "get") continue;
      std::string line;
      for (const auto& a : c) line += (line.empty() ? "" : " ") + a;
      out.push_back(line);
    }
    return out;
  }

  testsupport::TempDir tmp;
  testsupport::TempDir state;
  testsupport::FakeTools tools;
  testsupport::EnvChanges env;
  testsupport::LogCapture log;
};

// Collects onExit calls.
class ExitRecorder {
 public:
  auto Callback() {
    return [this](const std::optional<base::Error>& err) {
      std::lock_guard lock(mu_);
      calls_.push_back(err ? err->Message() : std::string("<none>"));
      cv_.notify_all();
    };
  }
  // Waits for the n-th call; its text, or nothing after timeout.
  std::optional<std::string> Wait(std::size_t n = 1,
                                  std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, timeout, [&] { return calls_.size() >= n; })) return std::nullopt;
    return calls_[n - 1];
  }
  std::size_t Count() {
    std::lock_guard lock(mu_);
    return calls_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
};

}  // namespace korvane::engine
