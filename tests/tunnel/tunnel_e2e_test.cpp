// A share link becomes bytes through a real server: the engine manager
// connects a vless or vmess link in proxy mode, the development engine speaks
// the link's protocol to Debian's v2ray on loopback, and a page comes back
// through the local SOCKS and HTTP ports.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/manager.hpp"
#include "support/devengine_peers.hpp"
#include "support/engine_fakes.hpp"
#include "support/engine_process.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace korvane::tunnel_test {
namespace {

using namespace std::chrono_literals;
using testsupport::V2rayInbound;

const char* kUuid = "5f3c9a41-2b7e-4c0d-8e6f-1a2b3c4d5e6f";
const char* kOtherUuid = "00112233-4455-4677-8899-aabbccddeeff";

std::string describe(const V2rayInbound& in) {
  return in.protocol + "_" + in.network + (in.tls ? "_tls" : "");
}

}  // namespace
}  // namespace korvane::tunnel_test

namespace korvane::testsupport {
// Names the case in failure messages instead of dumping its bytes.
inline void PrintTo(const V2rayInbound& in, std::ostream* os) { *os << korvane::tunnel_test::describe(in); }
}  // namespace korvane::testsupport

namespace korvane::tunnel_test {
namespace {

int64_t downloadTotal(const std::string& statsAddr, const std::string& secret) {
  int port = std::atoi(statsAddr.c_str() + statsAddr.rfind(':') + 1);
  auto reply = testsupport::HttpGet(port, "/connections", {"Authorization: Bearer " + secret});
  if (reply.status != 200) return -1;
  size_t body = reply.body.find('{');
  if (body == std::string::npos) return -1;
  auto j = nlohmann::json::parse(reply.body.substr(body), nullptr, false);
  return j.is_object() && j.contains("downloadTotal") ? j["downloadTotal"].get<int64_t>() : -1;
}

std::vector<std::filesystem::path> configFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& f : testsupport::FilesUnder(dir)) {
    if (f.filename().string().rfind("sbox-", 0) == 0) out.push_back(f);
  }
  return out;
}

// The client's world: the development engine and recording desktop tools on
// a private search path, a private temporary directory, the test CA trusted.
class TunnelWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    cert_ = testsupport::MakeCertificate(peers_);
    tools_.Add("gsettings");
    tools_.Add("notify-send");
    env_.Set("PATH", tools_.BinDir().string() + ":" + KORVANE_DEVENGINE_DIR);
    env_.Set("TMPDIR", tmp_.Path().string());
    env_.Unset("XDG_RUNTIME_DIR");  // the configurations go below tmp_
    // The desktop proxy journal.
    env_.Set("XDG_STATE_HOME", state_.Path().string());
    env_.Set("DISPLAY", ":99");
    env_.Set("KORVANE_DEVENGINE_CA_FILE", cert_.certFile);
    for (const char* v : {"KORVANE_TUN_STACK", "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY",
                          "HTTPS_PROXY", "ALL_PROXY"}) {
      env_.Unset(v);
    }
  }

  std::unique_ptr<testsupport::V2rayServer> startServer(const V2rayInbound& in) {
    auto s = std::make_unique<testsupport::V2rayServer>(in, peers_, in.tls ? &cert_ : nullptr);
    return s;
  }

  // Nothing of the run is left: no engine process (v2ray is the only child),
  // no configuration file, no listener.
  void expectNothingLeft(pid_t v2ray, const std::vector<int>& ports) {
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      auto kids = testsupport::ChildPids();
      return kids.size() == 1 && kids[0] == v2ray;
    })) << "an engine process outlived Stop";
    EXPECT_TRUE(configFiles(tmp_.Path()).empty()) << "a configuration file was left behind";
    for (int p : ports) EXPECT_FALSE(testsupport::Listening(p)) << "port " << p << " still listens";
  }

  // The port an inbound of the latest run bound, read from its start line in
  // the client's log (the manager chose it): the start line after the first
  // `earlier` ones; 0 if it never showed.
  int boundPort(const std::string& inbound, size_t earlier = 0) {
    const std::string marker = inbound + ": tcp server started at";
    int port = 0;
    testsupport::WaitUntil([&] {
      std::string all;
      for (const auto& l : log_.Lines()) all += l + "\n";
      size_t at = 0;
      for (size_t i = 0; i <= earlier && at != std::string::npos; ++i) {
        at = all.find(marker, i == 0 ? 0 : at + 1);
      }
      port = at == std::string::npos ? 0 : testsupport::PortAfter(all.substr(at), marker);
      return port > 0;
    });
    return port;
  }

  testsupport::TempDir peers_;  // certificate and v2ray configuration, outside TMPDIR
  testsupport::TestCertificate cert_;
  testsupport::TempDir tmp_;
  testsupport::TempDir state_;
  testsupport::FakeTools tools_;
  testsupport::EnvChanges env_;
  testsupport::LogCapture log_;
};

class Tunnel : public TunnelWorld, public ::testing::WithParamInterface<V2rayInbound> {};

TEST_P(Tunnel, APageComesBackThroughBothLocalPorts) {
  const V2rayInbound in = GetParam();
  testsupport::PageServer web(1024 * 1024 + 777);
  auto server = startServer(in);
  ASSERT_TRUE(server->Ok()) << "v2ray did not start";

  engine::Manager m;
  auto started = m.Start(testsupport::ShareLink(in, server->Port(), kUuid), 0, 0, engine::Mode::Proxy);
  ASSERT_TRUE(started) << started.error().Message();
  const int socks = boundPort("inbound/socks[socks-in]");
  const int http = boundPort("inbound/http[http-in]");
  ASSERT_TRUE(socks > 0 && http > 0);
  const std::string stats = m.StatsAddr();
  const std::string secret = m.StatsSecret();
  ASSERT_FALSE(stats.empty());
  ASSERT_TRUE(
      testsupport::WaitUntil([&] { return testsupport::Listening(socks) && testsupport::Listening(http); }));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return downloadTotal(stats, secret) >= 0; }));
  const int64_t before = downloadTotal(stats, secret);

  auto viaSocks =
      testsupport::CurlFetch({"--socks5-hostname", "127.0.0.1:" + std::to_string(socks)}, web.Url());
  EXPECT_EQ(viaSocks.exitStatus, 0) << viaSocks.output << server->Output();
  EXPECT_TRUE(viaSocks.body == web.Page()) << "SOCKS: " << viaSocks.body.size() << " bytes";
  auto viaHttp = testsupport::CurlFetch({"-x", "http://127.0.0.1:" + std::to_string(http)}, web.Url());
  EXPECT_EQ(viaHttp.exitStatus, 0) << viaHttp.output;
  EXPECT_TRUE(viaHttp.body == web.Page()) << "HTTP: " << viaHttp.body.size() << " bytes";

  const int64_t moved = static_cast<int64_t>(viaSocks.body.size() + viaHttp.body.size());
  EXPECT_GE(downloadTotal(stats, secret) - before, moved);

  m.Stop();
  int statsPort = std::atoi(stats.c_str() + stats.rfind(':') + 1);
  expectNothingLeft(server->Process()->Pid(), {socks, http, statsPort});
}

using TunnelRefusal = TunnelWorld;

TEST_F(TunnelRefusal, AWrongUuidFailsTheFetchButStaysConnected) {
  testsupport::PageServer web(4096);
  for (const char* protocol : {"vless", "vmess"}) {
    V2rayInbound in{protocol, "tcp", false, kUuid};
    auto server = startServer(in);
    ASSERT_TRUE(server->Ok()) << "v2ray did not start";
    const size_t refusalsBefore = log_.Count("the server refused the request");
    const size_t startsBefore = log_.Count("inbound/socks[socks-in]: tcp server started at");
    engine::Manager m;
    auto started = m.Start(testsupport::ShareLink(in, server->Port(), kOtherUuid), 0, 0, engine::Mode::Proxy);
    ASSERT_TRUE(started) << started.error().Message();
    const int socks = boundPort("inbound/socks[socks-in]", startsBefore);
    ASSERT_GT(socks, 0);
    // A VMess server keeps reading from an unknown user and never answers, so
    // that fetch ends by its time limit.
    auto r =
        testsupport::CurlFetch({"--socks5-hostname", "127.0.0.1:" + std::to_string(socks)}, web.Url(), 4);
    EXPECT_NE(r.exitStatus, 0) << protocol;
    EXPECT_TRUE(r.body.empty()) << protocol;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return log_.Count("the server refused the request") > refusalsBefore; }, 10s))
        << protocol;
    EXPECT_FALSE(m.StatsAddr().empty()) << protocol << ": the client disconnected";
    m.Stop();
    expectNothingLeft(server->Process()->Pid(), {socks});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, Tunnel,
    ::testing::Values(V2rayInbound{"vless", "tcp", false, kUuid}, V2rayInbound{"vless", "ws", false, kUuid},
                      V2rayInbound{"vless", "tcp", true, kUuid}, V2rayInbound{"vmess", "tcp", false, kUuid},
                      V2rayInbound{"vmess", "ws", false, kUuid}, V2rayInbound{"vmess", "tcp", true, kUuid}),
    [](const ::testing::TestParamInfo<V2rayInbound>& info) { return describe(info.param); });

}  // namespace
}  // namespace korvane::tunnel_test
