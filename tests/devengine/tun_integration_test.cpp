// The tun inbound, for real: as root, inside a network namespace the test
// creates and removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "engine_fixture.hpp"

namespace korvane::devengine_test {
namespace {

using testsupport::ChildProcess;

std::string run(const std::vector<std::string>& argv, int* exitStatus = nullptr) {
  auto p = ChildProcess::Start(argv);
  auto status = p->Wait(30s);
  if (exitStatus) *exitStatus = status ? ExitStatusOf(*status) : -1;
  return p->Output();
}

// A network namespace of this test alone.
class NetNs {
 public:
  NetNs() {
    static std::atomic<int> counter{0};
    name_ = "korvane-de-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int status = -1;
    run({"ip", "netns", "add", name_}, &status);
    ok_ = status == 0;
  }
  ~NetNs() {
    if (ok_) run({"ip", "netns", "delete", name_});
  }
  bool Ok() const { return ok_; }
  const std::string& Name() const { return name_; }
  std::string Link(const std::string& dev) const {
    return run({"ip", "-n", name_, "addr", "show", "dev", dev});
  }
  bool Has(const std::string& dev) const {
    int status = -1;
    run({"ip", "-n", name_, "link", "show", "dev", dev}, &status);
    return status == 0;
  }

 private:
  std::string name_;
  bool ok_ = false;
};

const char* kTunConfig = R"({
  "log": {"level": "info"},
  "inbounds": [
    {"type": "socks", "listen": "127.0.0.1", "listen_port": 0, "tag": "socks-in"},
    {"type": "tun", "tag": "tun-in", "interface_name": "Korvane_Tun", "mtu": 1350,
     "address": ["198.18.0.1/30", "fdfe:dcba:9876::1/126"], "auto_route": true, "stack": "gvisor"}
  ],
  "outbounds": [{"type": "direct", "tag": "direct"}]
})";

class DevEngineTun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to create a network namespace and a TUN interface";
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/net/tun";
    ns_ = std::make_unique<NetNs>();
    if (!ns_->Ok()) GTEST_SKIP() << "ip netns add failed; network namespaces unavailable";
    config_ = std::make_unique<testsupport::TempDir>();
    config_->Write("config.json", kTunConfig);
    // Readable by the unprivileged run too.
    std::filesystem::permissions(config_->Path(), std::filesystem::perms(0755));
  }

  std::unique_ptr<ChildProcess> startInNs(const std::map<std::string, std::string>& env = {},
                                          const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv{"ip", "netns", "exec", ns_->Name()};
    argv.insert(argv.end(), prefix.begin(), prefix.end());
    for (const std::string& a : {EnginePath(), std::string("run"), std::string("-c"),
                                 (*config_ / "config.json").string(), std::string("--disable-color")}) {
      argv.push_back(a);
    }
    return ChildProcess::Start(argv, env);
  }

  std::unique_ptr<NetNs> ns_;
  std::unique_ptr<testsupport::TempDir> config_;
};

TEST_F(DevEngineTun, CreatesTheInterfaceAndRemovesItOnExit) {
  auto e = startInNs();
  ASSERT_TRUE(e->WaitForOutput("sing-box started", 10s)) << e->Output();
  std::string link = ns_->Link("Korvane_Tun");
  EXPECT_NE(link.find("mtu 1350"), std::string::npos) << link;
  EXPECT_NE(link.find(",UP"), std::string::npos) << link;
  EXPECT_NE(link.find("inet 198.18.0.1/30"), std::string::npos) << link;
  EXPECT_NE(link.find("inet6 fdfe:dcba:9876::1/126"), std::string::npos) << link;
  EXPECT_NE(e->Output().find("inbound/tun[tun-in]: started at Korvane_Tun"), std::string::npos);

  e->Signal(SIGTERM);
  auto status = e->Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(ExitStatusOf(*status), 0);
  EXPECT_FALSE(ns_->Has("Korvane_Tun"));
}

TEST_F(DevEngineTun, DelayedInterface) {
  auto e = startInNs({{"KORVANE_DEVENGINE_TUN_DELAY_MS", "700"}});
  ASSERT_TRUE(e->WaitForOutput("sing-box started", 10s)) << e->Output();
  EXPECT_FALSE(ns_->Has("Korvane_Tun"));
  EXPECT_TRUE(e->WaitForOutput("started at Korvane_Tun", 10s)) << e->Output();
  EXPECT_TRUE(ns_->Has("Korvane_Tun"));
}

TEST_F(DevEngineTun, RefusalsAreFatal) {
  // Without root rights.
  auto unprivileged = startInNs({}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  auto status = unprivileged->Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(ExitStatusOf(*status), 1);
  EXPECT_NE(unprivileged->Output().find(
                "FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: "),
            std::string::npos)
      << unprivileged->Output();
  EXPECT_FALSE(ns_->Has("Korvane_Tun"));

  // An interface of that name that is not ours already exists.
  int rc = -1;
  run({"ip", "-n", ns_->Name(), "link", "add", "Korvane_Tun", "type", "veth", "peer", "name", "kv-peer"},
      &rc);
  ASSERT_EQ(rc, 0);
  auto taken = startInNs();
  status = taken->Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(ExitStatusOf(*status), 1);
  EXPECT_NE(
      taken->Output().find("FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: "),
      std::string::npos)
      << taken->Output();
}

}  // namespace
}  // namespace korvane::devengine_test
