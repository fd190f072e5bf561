// The development engine as a process: its command line, its strict reader,
// direct forwarding, the statistics endpoint, signals and the test hooks.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "engine_fixture.hpp"
#include "support/devengine_peers.hpp"

namespace korvane::devengine_test {
namespace {

using testsupport::ChildProcess;

nlohmann::json connections(int port, const std::string& auth = "") {
  httplib::Client c("127.0.0.1", port);
  httplib::Headers h;
  if (!auth.empty()) h.emplace("Authorization", auth);
  auto res = c.Get("/connections", h);
  if (!res || res->status != 200) return nullptr;
  return nlohmann::json::parse(res->body);
}

// Reads the first line of /traffic, as the client does, then drops the stream.
std::string firstTrafficLine(int port, int* status, const std::string& auth = "") {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(5, 0);
  httplib::Headers h;
  if (!auth.empty()) h.emplace("Authorization", auth);
  std::string got;
  *status = 0;
  c.Get(
      "/traffic", h,
      [&](const httplib::Response& r) {
        *status = r.status;
        return true;
      },
      [&](const char* data, size_t len) {
        got.append(data, len);
        return got.find('\n') == std::string::npos;
      });
  return got.substr(0, got.find('\n'));
}

TEST(DevEngineCli, VersionPrintsAVersionLine) {
  auto p = ChildProcess::Start({EnginePath(), "version"});
  auto status = p->Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(ExitStatusOf(*status), 0);
  EXPECT_EQ(p->Output().rfind("sing-box version ", 0), 0u) << p->Output();
}

TEST(DevEngineCli, ConfigurationsTheClientWritesPassTheReader) {
  for (const char* name : {"proxy_vless_ws_tls.json", "app_vpn_vmess.json"}) {
    std::string config = testsupport::ReadFile(std::string(KORVANE_TEST_DATA_DIR) + "/" + name);
    auto e = StartEngine(config, {}, "check");
    auto status = e->proc->Wait(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(ExitStatusOf(*status), 0) << name << ": " << e->proc->Output();
  }
}

TEST(DevEngineCli, UnknownMembersAreFatal) {
  struct Case {
    std::string config;
    std::string where;
  };
  const Case cases[] = {
      {R"({"x": 1, "outbounds": []})", ""},
      {R"({"log": {"level": "info", "colour": true}, "outbounds": []})", "log: "},
      {R"({"inbounds": [{"type": "socks", "tag": "socks-in", "x": 1}], "outbounds": []})", "inbounds[0]: "},
      {R"({"inbounds": [{"type": "socks", "interface_name": "t"}], "outbounds": []})", "inbounds[0]: "},
      {R"({"outbounds": [{"type": "direct", "tag": "d"}, {"type": "vless", "tls": {"enabled": true, "x": 1}}]})",
       "outbounds[1].tls: "},
      {R"({"outbounds": [{"type": "vless", "transport": {"type": "ws", "x": 1}}]})",
       "outbounds[0].transport: "},
      {R"({"outbounds": [{"type": "vmess", "flow": "x"}]})", "outbounds[0]: "},
      {R"({"outbounds": [], "route": {"rules": [{"inbound": ["a"], "x": 1}]}})", "route.rules[0]: "},
      {R"({"outbounds": [], "dns": {"servers": [{"tag": "a", "x": 1}]}})", "dns.servers[0]: "},
      {R"({"outbounds": [], "experimental": {"clash_api": {"secret": "", "x": 1}}})",
       "experimental.clash_api: "},
  };
  for (const auto& c : cases) {
    auto e = StartEngine(c.config);
    auto status = e->proc->Wait(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(ExitStatusOf(*status), 1) << c.config;
    std::string expect =
        "FATAL[0000] decode config at " + e->configPath + ": " + c.where + "json: unknown field \"";
    EXPECT_EQ(e->proc->Output().rfind(expect, 0), 0u) << c.config << "\n" << e->proc->Output();
  }
}

TEST(DevEngineCli, UnusableConfigurationsAreFatal) {
  struct Case {
    std::string config;
    std::string text;
  };
  const std::string vless = R"({"type": "vless", "tag": "proxy", "server": "127.0.0.1", "server_port": 9,
      "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811", )";
  const Case cases[] = {
      {"{", "decode config at "},
      {R"({"outbounds": [)" + vless +
           R"("tls": {"enabled": true, "reality": {"enabled": true, "public_key": "k"}}}]})",
       "not supported by the development engine"},
      {R"({"outbounds": [)" + vless +
           R"("tls": {"enabled": true, "utls": {"enabled": true, "fingerprint": "chrome"}}}]})",
       "not supported by the development engine"},
      {R"({"outbounds": [)" + vless + R"("flow": "xtls-rprx-vision"}]})",
       "not supported by the development engine"},
      {R"({"outbounds": [{"type": "direct", "tag": "d"}], "route": {"final": "proxy"}})",
       "default outbound not found: proxy"},
      {R"({"inbounds": [{"type": "socks", "listen_port": 70000}], "outbounds": []})",
       "inbounds[0].listen_port: "},
  };
  for (const auto& c : cases) {
    auto e = StartEngine(c.config);
    auto status = e->proc->Wait(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(ExitStatusOf(*status), 1) << c.config;
    EXPECT_EQ(e->proc->Output().rfind("FATAL[0000] ", 0), 0u) << e->proc->Output();
    EXPECT_NE(e->proc->Output().find(c.text), std::string::npos) << e->proc->Output();
  }

  auto missing =
      ChildProcess::Start({EnginePath(), "run", "-c", "/nonexistent/korvane.json", "--disable-color"});
  auto status = missing->Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(ExitStatusOf(*status), 1);
  EXPECT_EQ(missing->Output().rfind("FATAL[0000] read config at /nonexistent/korvane.json: ", 0), 0u);
}

TEST(DevEngineCli, AnAddressInUseIsFatal) {
  auto first = StartEngine(DirectConfig());
  ASSERT_TRUE(Started(*first)) << first->proc->Output();
  int taken = first->Port("inbound/socks[socks-in]: tcp server started at");
  std::string config = R"({"inbounds": [{"type": "socks", "listen": "127.0.0.1", "listen_port": )" +
                       std::to_string(taken) + R"(, "tag": "socks-in"}], "outbounds": []})";
  auto second = StartEngine(config);
  auto status = second->proc->Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(ExitStatusOf(*status), 1);
  EXPECT_NE(
      second->proc->Output().find("FATAL[0000] start service: start inbound/socks[socks-in]: listen tcp "),
      std::string::npos)
      << second->proc->Output();
}

TEST(DevEngineForwarding, InboundsForwardDirectlyAndTheCountsFollow) {
  testsupport::PageServer web(1536 * 1024);
  auto e = StartEngine(DirectConfig());
  ASSERT_TRUE(Started(*e)) << e->proc->Output();
  int socks = e->Port("inbound/socks[socks-in]: tcp server started at");
  int http = e->Port("inbound/http[http-in]: tcp server started at");
  int api = e->Port("clash-api: restful api listening at");
  ASSERT_TRUE(socks > 0 && http > 0 && api > 0) << e->proc->Output();

  struct Case {
    const char* name;
    std::vector<std::string> proxy;
  };
  const Case cases[] = {
      {"socks5", {"--socks5-hostname", "127.0.0.1:" + std::to_string(socks)}},
      {"http absolute-uri", {"-x", "http://127.0.0.1:" + std::to_string(http)}},
      {"http connect", {"-p", "-x", "http://127.0.0.1:" + std::to_string(http)}},
  };
  int64_t lastDown = 0;
  for (const auto& c : cases) {
    auto before = connections(api);
    ASSERT_TRUE(before.is_object());
    auto r = testsupport::CurlFetch(c.proxy, web.Url());
    ASSERT_EQ(r.exitStatus, 0) << c.name << ": " << r.output << e->proc->Output();
    EXPECT_TRUE(r.body == web.Page()) << c.name << ": got " << r.body.size() << " bytes";
    auto after = connections(api);
    ASSERT_TRUE(after.is_object());
    EXPECT_EQ(after["connections"], nlohmann::json::array());
    EXPECT_EQ(after["memory"], 0);
    int64_t down = after["downloadTotal"].get<int64_t>() - before["downloadTotal"].get<int64_t>();
    int64_t up = after["uploadTotal"].get<int64_t>() - before["uploadTotal"].get<int64_t>();
    EXPECT_GE(down, static_cast<int64_t>(web.Page().size())) << c.name;
    EXPECT_LT(down, static_cast<int64_t>(web.Page().size()) + 4096) << c.name;
    EXPECT_GT(up, 40) << c.name;  // at least the request line
    lastDown = after["downloadTotal"].get<int64_t>();
  }

  // The rate line covers the bytes of the last whole second: after a second
  // without traffic it reads zero, and its members are integers.
  std::this_thread::sleep_for(2100ms);
  int status = 0;
  auto line = nlohmann::json::parse(firstTrafficLine(api, &status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(line, (nlohmann::json{{"up", 0}, {"down", 0}}));
  EXPECT_EQ(connections(api)["downloadTotal"].get<int64_t>(), lastDown);
}

TEST(DevEngineForwarding, TrafficRateShowsBytesOfTheLastSecond) {
  testsupport::PageServer web(8 * 1024 * 1024);
  auto e = StartEngine(DirectConfig());
  ASSERT_TRUE(Started(*e)) << e->proc->Output();
  int socks = e->Port("inbound/socks[socks-in]: tcp server started at");
  int api = e->Port("clash-api: restful api listening at");
  auto r = testsupport::CurlFetch({"--socks5-hostname", "127.0.0.1:" + std::to_string(socks)}, web.Url());
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  // Within the next two rate samples, one carries the download.
  int64_t seen = 0;
  for (int i = 0; i < 3 && seen == 0; ++i) {
    int status = 0;
    auto line = nlohmann::json::parse(firstTrafficLine(api, &status));
    seen = line["down"].get<int64_t>();
    if (seen == 0) std::this_thread::sleep_for(700ms);
  }
  EXPECT_GE(seen, 8 * 1024 * 1024);
}

TEST(DevEngineStatistics, ASecretIsRequiredWhenSet) {
  auto e = StartEngine(DirectConfig("s3cret"));
  ASSERT_TRUE(Started(*e)) << e->proc->Output();
  int api = e->Port("clash-api: restful api listening at");
  httplib::Client c("127.0.0.1", api);
  for (const std::string& auth :
       {std::string(), std::string("Bearer wrong"), std::string("s3cret"), std::string("Bearer s3cret2")}) {
    httplib::Headers h;
    if (!auth.empty()) h.emplace("Authorization", auth);
    auto res = c.Get("/connections", h);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << auth;
    int status = 0;
    firstTrafficLine(api, &status, auth);
    EXPECT_EQ(status, 401) << auth;
  }
  EXPECT_TRUE(connections(api, "Bearer s3cret").is_object());
  int status = 0;
  EXPECT_FALSE(firstTrafficLine(api, &status, "Bearer s3cret").empty());
  EXPECT_EQ(status, 200);
}

TEST(DevEngineSignals, TermAndIntEndTheRunWithStatusZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    auto e = StartEngine(DirectConfig());
    ASSERT_TRUE(Started(*e)) << e->proc->Output();
    int socks = e->Port("inbound/socks[socks-in]: tcp server started at");
    e->proc->Signal(sig);
    auto status = e->proc->Wait(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(ExitStatusOf(*status), 0) << sig;
    // Nothing listens any more.
    httplib::Client probe("127.0.0.1", socks);
    probe.set_connection_timeout(1, 0);
    EXPECT_FALSE(probe.Get("/"));
  }
}

TEST(DevEngineHooks, LinesAtStartAndAfterADelay) {
  auto e = StartEngine(DirectConfig(),
                       {{"KORVANE_DEVENGINE_START_LINES", "ERROR[0000] read tun: not pollable\nsecond"},
                        {"KORVANE_DEVENGINE_STDOUT_LINES", "on stdout"},
                        {"KORVANE_DEVENGINE_DELAYED_LINES", "late line"},
                        {"KORVANE_DEVENGINE_DELAY_MS", "300"}});
  ASSERT_TRUE(Started(*e)) << e->proc->Output();
  std::string early = e->proc->Output();
  EXPECT_NE(early.find("ERROR[0000] read tun: not pollable\nsecond\n"), std::string::npos) << early;
  EXPECT_NE(early.find("on stdout\n"), std::string::npos) << early;
  EXPECT_EQ(early.find("late line"), std::string::npos);
  EXPECT_TRUE(e->proc->WaitForOutput("late line\n", 5s));
}

TEST(DevEngineHooks, ExitAfterADelayWithAStatusOrASignal) {
  auto byStatus = StartEngine(
      DirectConfig(), {{"KORVANE_DEVENGINE_EXIT_AFTER_MS", "200"}, {"KORVANE_DEVENGINE_EXIT_STATUS", "2"}});
  // SIGTERM too: the engine waits for it on its main thread, yet must die by it.
  const int signals[] = {SIGABRT, SIGKILL, SIGSEGV, SIGTERM};
  std::vector<std::unique_ptr<RunningEngine>> bySignal;
  for (const int sig : signals) {
    bySignal.push_back(StartEngine(DirectConfig(), {{"KORVANE_DEVENGINE_EXIT_AFTER_MS", "200"},
                                                    {"KORVANE_DEVENGINE_EXIT_SIGNAL", std::to_string(sig)}}));
  }
  auto s1 = byStatus->proc->Wait(10s);
  ASSERT_TRUE(s1);
  EXPECT_NE(byStatus->proc->Output().find("sing-box started"), std::string::npos);
  EXPECT_EQ(ExitStatusOf(*s1), 2);
  for (std::size_t i = 0; i < bySignal.size(); ++i) {
    SCOPED_TRACE(signals[i]);
    auto status = bySignal[i]->proc->Wait(10s);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << ExitStatusOf(*status);
    EXPECT_EQ(WTERMSIG(*status), signals[i]);
    EXPECT_FALSE(WCOREDUMP(*status));
  }
}

TEST(DevEngineHooks, IgnoreSigterm) {
  auto e = StartEngine(DirectConfig(), {{"KORVANE_DEVENGINE_IGNORE_SIGTERM", "1"}});
  ASSERT_TRUE(Started(*e)) << e->proc->Output();
  e->proc->Signal(SIGTERM);
  EXPECT_FALSE(e->proc->Wait(500ms));
  e->proc->Signal(SIGINT);
  auto status = e->proc->Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(ExitStatusOf(*status), 0);
}

TEST(DevEngineHooks, FloodWritesAtLeastTheGivenBytes) {
  auto e = StartEngine(DirectConfig(), {{"KORVANE_DEVENGINE_FLOOD_BYTES", "2000000"}});
  ASSERT_TRUE(Started(*e)) << e->proc->Output();
  for (int i = 0; i < 200 && e->proc->Output().size() < 2000000; ++i) std::this_thread::sleep_for(25ms);
  EXPECT_GE(e->proc->Output().size(), 2000000u);
}

}  // namespace
}  // namespace korvane::devengine_test
