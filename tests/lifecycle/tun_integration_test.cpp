// Real TUN readiness: as root, inside a network namespace of the test's own,
// the development engine creates its interface.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "lifecycle/exec.hpp"
#include "support/engine_process.hpp"
#include "support/lifecycle_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::lifecycle {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kIface = "kvtun0";

base::Context deadline(std::chrono::milliseconds d, base::CancelFunc& keep) {
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), d);
  keep = cancel;
  return ctx;
}

// Moves this thread (and the processes and threads it starts) into a fresh
// network namespace, and back on tear-down; the namespace and its interfaces
// go away with the last process in it.
class TunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to create a network namespace and a TUN interface";
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "needs /dev/net/tun";
    fdsBefore_ = testsupport::CountOpenFds();
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(original_, 0);
    ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << "unshare: " << std::strerror(errno);
    engine_ = fs::path(KORVANE_BINARY_DIR) / "tools/devengine/bin/sing-box";
    if (!fs::exists(engine_)) GTEST_SKIP() << "development engine not built: " << engine_;
    config_ = (dir_ / "tun.json").string();
    std::ofstream(config_)
        << R"({"log":{"level":"info"},"inbounds":[{"type":"tun","tag":"tun-in","interface_name":")" << kIface
        << R"(","mtu":1500,"address":["172.19.0.1/30"],"auto_route":false,"stack":"gvisor"}],)"
        << R"("outbounds":[{"type":"direct","tag":"direct"}]})";
  }
  void TearDown() override {
    if (original_ >= 0) {
      EXPECT_FALSE(LookupInterface(kIface)) << "the interface outlived its run";
      EXPECT_EQ(::setns(original_, CLONE_NEWNET), 0);
      ::close(original_);
      EXPECT_TRUE(testsupport::Eventually([] { return testsupport::ChildPids().empty(); }, 2000))
          << "a child process was left";
      EXPECT_TRUE(testsupport::Eventually([&] { return testsupport::CountOpenFds() == fdsBefore_; }, 2000));
    }
  }

  PreparedLaunch prepared(std::vector<std::string> env) {
    Plan plan;
    plan.Owner = {1, 1};
    plan.Mode = "tun";
    plan.Command.Path = engine_.string();
    plan.Command.Args = {"run", "-c", config_, "--disable-color"};
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
    plan.Command.Env = std::move(env);
    plan.ConfigPath = config_;
    plan.RequiresPrivilege = true;
    plan.Readiness.TUNInterface = kIface;
    auto got = prepareLinux(
        base::Context::Background(), [] { return ::geteuid(); },
        [] { return base::Result<std::string>(base::Fail("no tool needed as root")); }, LookupInterface,
        plan);
    EXPECT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->Helper, "") << "root needs no privilege tool";
    return *got;
  }

  testsupport::TempDir dir_;
  fs::path engine_;
  std::string config_;
  int original_ = -1;
  int fdsBefore_ = 0;
};

TEST_F(TunTest, WaitReturnsOnceTheInterfaceExists) {
  Exec exec;
  auto l = prepared({"KORVANE_DEVENGINE_TUN_DELAY_MS=400"});
  auto out = std::make_shared<Output>();
  auto p = exec.Launch(base::Context::Background(), out, l);
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_FALSE(LookupInterface(kIface)) << "not yet: the engine delays it";
  base::CancelFunc keep;
  auto ready = exec.Wait(deadline(8000ms, keep), *p, l);
  EXPECT_TRUE(ready) << ready.error().Message() << "\n" << out->String();
  EXPECT_TRUE(LookupInterface(kIface));
  ASSERT_TRUE(exec.Terminate(deadline(5000ms, keep), *p, l));
  EXPECT_TRUE((*p)->Result().second);
  ASSERT_TRUE(exec.Cleanup(deadline(5000ms, keep), *p, l));
  EXPECT_FALSE(fs::exists(config_));
}

TEST_F(TunTest, RefusesAnInterfaceThatAlreadyExists) {
  ASSERT_EQ(std::system((std::string("ip tuntap add dev ") + kIface + " mode tun").c_str()), 0);
  Plan plan;
  plan.RequiresPrivilege = true;
  plan.Readiness.TUNInterface = kIface;
  auto got = prepareLinux(
      base::Context::Background(), [] { return 0u; }, [] { return base::Result<std::string>("pkexec"); },
      LookupInterface, plan);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            "tun interface \"kvtun0\" already exists; refusing to claim an existing interface");
  ASSERT_EQ(std::system((std::string("ip link del ") + kIface).c_str()), 0);
}

TEST_F(TunTest, EngineEndingBeforeReadinessIsReported) {
  Exec exec;
  auto l = prepared({"KORVANE_DEVENGINE_TUN_DELAY_MS=5000", "KORVANE_DEVENGINE_EXIT_AFTER_MS=100",
                     "KORVANE_DEVENGINE_EXIT_STATUS=3"});
  auto out = std::make_shared<Output>();
  auto p = exec.Launch(base::Context::Background(), out, l);
  ASSERT_TRUE(p);
  base::CancelFunc keep;
  auto ready = exec.Wait(deadline(8000ms, keep), *p, l);
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().Message(),
            "vpn process exited before tun readiness: exit status 3: " + out->String());
  ASSERT_TRUE(exec.Terminate(deadline(5000ms, keep), *p, l));
  ASSERT_TRUE(exec.Cleanup(deadline(5000ms, keep), *p, l));
}

}  // namespace
}  // namespace korvane::lifecycle
