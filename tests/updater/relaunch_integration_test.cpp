// The relaunch meets the single-instance check of the process it replaces.
// The old instance here is this test process; the new one is a real process
// that runs the entry's single-instance step.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "single/single.hpp"
#include "support/temp_dir.hpp"
#include "updater/install.hpp"
#include "updater/run.hpp"

namespace korvane::updater {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

struct OldInstance {
  std::string id;
  std::shared_ptr<single::Listener> listener;
  std::atomic<int> shows{0};
};

// A listener on a port no other test uses: the identifier is random.
void listen(OldInstance& old) {
  std::mt19937_64 rng(std::random_device{}());
  for (int i = 0; i < 20 && !old.listener; ++i) {
    old.id = "korvane.test.relaunch." + std::to_string(rng());
    old.listener = single::StartListener(old.id, [&old] { ++old.shows; });
  }
  ASSERT_TRUE(old.listener);
}

std::string waitForFile(const fs::path& path) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(path) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return testsupport::ReadFile(path);
}

// Ends a probe that became the first instance by asking it to show itself.
int finish(int pid, const std::string& outcome, const std::string& id) {
  if (outcome == "first") single::EnsureOrSignal(id);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RelaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "new");
    dir_.Write("korvane", "#!/bin/sh\nexit 0\n");
    fs::copy_file(RELAUNCH_PROBE, dir_ / "new" / "korvane");
    listen(old_);
  }
  void TearDown() override {
    if (old_.listener) old_.listener->Close();
  }

  Installer installer() {
    Installer in;
    in.Executable = dir_ / "korvane";
    in.Args = std::vector<std::string>{old_.id, (dir_ / "outcome").string()};
    return in;
  }

  TempDir dir_;
  OldInstance old_;
};

TEST_F(RelaunchTest, ListenerClosedBeforeTheNewProcessStarts) {
  auto in = installer();
  in.BeforeRelaunch = [this] { old_.listener->Close(); };
  const auto pid = installAndRestart(dir_ / "new" / "korvane", in);
  ASSERT_TRUE(pid) << pid.error().Message();
  const std::string outcome = waitForFile(dir_ / "outcome");
  EXPECT_EQ(outcome, "first");
  EXPECT_EQ(finish(*pid, outcome, old_.id), 0);
  EXPECT_EQ(old_.shows.load(), 0);
}

TEST_F(RelaunchTest, OldInstanceStillListeningWhileItQuits) {
  // The old instance lets go of its port only a second after the new one
  // started: the relaunched process keeps trying instead of giving up.
  auto in = installer();
  std::thread quitting;
  in.BeforeRelaunch = [&] {
    quitting = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      old_.listener->Close();
    });
  };
  const auto pid = installAndRestart(dir_ / "new" / "korvane", in);
  ASSERT_TRUE(pid) << pid.error().Message();
  const std::string outcome = waitForFile(dir_ / "outcome");
  quitting.join();
  EXPECT_EQ(outcome, "first");
  EXPECT_EQ(finish(*pid, outcome, old_.id), 0);
  EXPECT_GT(old_.shows.load(), 0);  // it did meet the old listener
}

TEST_F(RelaunchTest, WithoutTheRelaunchMarkASecondInstanceIsTurnedAway) {
  const auto pid = startDetached(RELAUNCH_PROBE, {old_.id, (dir_ / "outcome").string()}, {});
  ASSERT_TRUE(pid);
  const std::string outcome = waitForFile(dir_ / "outcome");
  EXPECT_EQ(outcome, "second");
  EXPECT_EQ(finish(*pid, outcome, old_.id), 3);
}

}  // namespace
}  // namespace korvane::updater
