// A termination signal ends a client whose controller runs a Qt application on
// a real X server (a private Xvfb): cleanup runs and the status is 0.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "custom/xvfb_server.hpp"
#include "support/instance_identifier.hpp"
#include "support/lifecycle_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::entry {
namespace {

// The probe's exit status, or -signal when a signal ended it; fails the
// test and kills the probe when it does not end in time.
int waitBounded(pid_t pid) {
  int status = 0;
  const bool ended = testsupport::Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30000);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "the client did not end";
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class Shutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.Display().isEmpty()) << "Xvfb did not start";
    id_ = testsupport::FreeInstanceIdentifier("test.korvane.shutdown");
    ASSERT_FALSE(id_.empty());
  }

  pid_t start(const std::string& mode) {
    const std::string display = xvfb_.Display().toStdString();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      ::setenv("DISPLAY", display.c_str(), 1);
      ::execl(CLIENT_PROBE, CLIENT_PROBE, id_.c_str(), dir_.Path().c_str(), mode.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  testsupport::XvfbServer xvfb_;
  testsupport::TempDir dir_;
  std::string id_;
};

TEST_F(Shutdown, SignalWhileTheWindowRunsCleansUpAndExitsZero) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    std::filesystem::remove(dir_ / "running");
    std::filesystem::remove(dir_ / "cleanup");
    const pid_t pid = start("wait");
    ASSERT_TRUE(testsupport::Eventually([&] { return exists("running"); }, 30000))
        << "the client did not start";
    EXPECT_EQ(dir_.Read("running"), "xcb\n");
    ::kill(pid, sig);
    EXPECT_EQ(waitBounded(pid), 0);
    EXPECT_TRUE(exists("cleanup")) << "the client ended without cleaning up";
    if (exists("cleanup")) {
      EXPECT_EQ(dir_.Read("cleanup"), "cleanup\n");
    }
  }
}

TEST_F(Shutdown, SignalAfterRunReturnedLeavesTheControllerAlone) {
  const pid_t pid = start("quit");
  EXPECT_EQ(waitBounded(pid), 0);
  EXPECT_TRUE(exists("running"));
  EXPECT_FALSE(exists("cleanup")) << dir_.Read("cleanup");
}

}  // namespace
}  // namespace korvane::entry
