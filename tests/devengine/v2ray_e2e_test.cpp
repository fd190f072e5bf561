// VLESS and VMess outbounds against a real v2ray server on loopback, over
// plain TCP, WebSocket and the http transport (HTTP/1.1 heads), each also
// inside TLS (where the http transport is HTTP/2).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine_fixture.hpp"
#include "support/devengine_peers.hpp"

namespace korvane::devengine_test {
namespace {

using testsupport::V2rayInbound;
using testsupport::V2rayServer;

const char* kUuid = "8a1b5f2e-6a7c-4d1e-9b3f-2c4d5e6f7a8b";
const char* kOtherUuid = "0f0e0d0c-0b0a-4908-8706-050403020100";

// The proxy outbound as the client writes it for such a server.
std::string proxyConfig(const V2rayInbound& in, int port, const std::string& uuid,
                        const std::string& serverName) {
  nlohmann::ordered_json out{{"type", in.protocol},
                             {"tag", "proxy"},
                             {"server", "127.0.0.1"},
                             {"server_port", port},
                             {"uuid", uuid}};
  if (in.protocol == "vmess") out["security"] = "auto";
  if (in.network == "ws" || in.network == "http") {
    out["transport"] = {{"type", in.network}, {"path", in.path}, {"headers", {{"Host", serverName}}}};
  }
  if (in.tls) out["tls"] = {{"enabled", true}, {"server_name", serverName}};
  nlohmann::ordered_json cfg{
      {"log", {{"level", "info"}}},
      {"inbounds",
       {{{"type", "socks"}, {"listen", "127.0.0.1"}, {"listen_port", 0}, {"tag", "socks-in"}},
        {{"type", "http"}, {"listen", "127.0.0.1"}, {"listen_port", 0}, {"tag", "http-in"}}}},
      {"outbounds", {out, {{"type", "direct"}, {"tag", "direct"}}}},
  };
  return cfg.dump(2);
}

struct Setup {
  testsupport::TempDir dir;
  testsupport::TestCertificate cert;
  std::unique_ptr<V2rayServer> server;
  std::unique_ptr<RunningEngine> engine;
  int socks = 0;
  int http = 0;
};

std::unique_ptr<Setup> startPair(const V2rayInbound& in, const std::string& clientUuid,
                                 const std::string& serverName = "localhost") {
  auto s = std::make_unique<Setup>();
  if (in.tls) s->cert = testsupport::MakeCertificate(s->dir);
  s->server = std::make_unique<V2rayServer>(in, s->dir, in.tls ? &s->cert : nullptr);
  if (!s->server->Ok()) return s;
  s->engine = StartEngine(proxyConfig(in, s->server->Port(), clientUuid, serverName),
                          {{"KORVANE_DEVENGINE_CA_FILE", s->cert.certFile}});
  if (!Started(*s->engine)) return s;
  s->socks = s->engine->Port("inbound/socks[socks-in]: tcp server started at");
  s->http = s->engine->Port("inbound/http[http-in]: tcp server started at");
  return s;
}

std::string describe(const V2rayInbound& in) {
  return in.protocol + "/" + in.network + (in.tls ? "+tls" : "");
}

TEST(DevEngineV2ray, EveryProtocolAndTransportCarriesAPageBothWays) {
  testsupport::PageServer web(1024 * 1024 + 4321);
  testsupport::TempDir files;
  files.Write("upload", web.Page());
  const std::string uploadFile = (files / "upload").string();
  for (const char* protocol : {"vless", "vmess"}) {
    for (const char* network : {"tcp", "ws", "http"}) {
      for (bool tls : {false, true}) {
        V2rayInbound in{protocol, network, tls, kUuid};
        auto s = startPair(in, kUuid);
        ASSERT_TRUE(s->server->Ok()) << describe(in) << ": v2ray did not start";
        ASSERT_TRUE(s->socks > 0 && s->http > 0) << describe(in) << ": " << s->engine->proc->Output();
        auto viaSocks =
            testsupport::CurlFetch({"--socks5-hostname", "127.0.0.1:" + std::to_string(s->socks)}, web.Url());
        EXPECT_EQ(viaSocks.exitStatus, 0)
            << describe(in) << ": " << viaSocks.output << s->engine->proc->Output() << s->server->Output();
        EXPECT_TRUE(viaSocks.body == web.Page()) << describe(in) << ": " << viaSocks.body.size() << " bytes";
        auto viaHttp =
            testsupport::CurlFetch({"-x", "http://127.0.0.1:" + std::to_string(s->http)}, web.Url());
        EXPECT_EQ(viaHttp.exitStatus, 0) << describe(in) << ": " << viaHttp.output;
        EXPECT_TRUE(viaHttp.body == web.Page()) << describe(in) << ": " << viaHttp.body.size() << " bytes";
      }
    }
  }
}

TEST(DevEngineV2ray, AWrongUuidFailsTheFetchAndIsLogged) {
  testsupport::PageServer web(4096);
  for (const char* protocol : {"vless", "vmess"}) {
    V2rayInbound in{protocol, "tcp", false, kUuid};
    auto s = startPair(in, kOtherUuid);
    ASSERT_TRUE(s->server->Ok());
    ASSERT_GT(s->socks, 0) << s->engine->proc->Output();
    // A VMess server that does not know the user keeps reading and never
    // answers, so that fetch ends by its time limit.
    auto r =
        testsupport::CurlFetch({"--socks5-hostname", "127.0.0.1:" + std::to_string(s->socks)}, web.Url(), 4);
    EXPECT_NE(r.exitStatus, 0) << protocol;
    EXPECT_TRUE(r.body.empty()) << protocol;
    EXPECT_TRUE(s->engine->proc->WaitForOutput("the server refused the request", 10s))
        << protocol << ": " << s->engine->proc->Output();
    EXPECT_TRUE(s->engine->proc->Running()) << protocol;
  }
}

TEST(DevEngineV2ray, TlsChecksTheServerName) {
  testsupport::PageServer web(4096);
  V2rayInbound in{"vless", "tcp", true, kUuid};
  auto s = startPair(in, kUuid, "wrong.example");
  ASSERT_TRUE(s->server->Ok());
  ASSERT_GT(s->socks, 0) << s->engine->proc->Output();
  auto r =
      testsupport::CurlFetch({"--socks5-hostname", "127.0.0.1:" + std::to_string(s->socks)}, web.Url(), 20);
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_TRUE(s->engine->proc->WaitForOutput("tls: failed to verify certificate", 5s))
      << s->engine->proc->Output();
}

}  // namespace
}  // namespace korvane::devengine_test
