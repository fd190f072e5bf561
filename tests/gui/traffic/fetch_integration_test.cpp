// Statistics reads against the development engine's statistics endpoint,
// which streams /traffic without end and wants the run's secret.
#include "gui/traffic/fetch.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/format.hpp"
#include "support/devengine_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::traffic {
namespace {

using namespace std::chrono_literals;

// Shared by the engine's config, the raw request and the reads under test, so both ends agree on
// one value.
constexpr std::string_view kSecret = "0fabf4db4fc9e28984e52b5d08b5f9df";

// Members are destroyed in reverse order, so proc goes before the directory that holds its config
// file. Both ports stay 0 until startEngine has read them.
struct Engine {
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::ChildProcess> proc;
  int api = 0;
  int httpIn = 0;
};

// Both listeners are configured on port 0, so the system picks free ones and the real numbers have
// to be read from the engine's output. If the start line does not come within 10 seconds the ports
// stay 0. The tests assert a port above 0 first and print the output when that fails.
std::unique_ptr<Engine> startEngine() {
  auto e = std::make_unique<Engine>();
  e->dir.Write("config.json", base::Fmt(R"({
  "log": {"level": "info"},
  "inbounds": [{"type": "http", "listen": "127.0.0.1", "listen_port": 0, "tag": "http-in"}],
  "outbounds": [{"type": "direct", "tag": "direct"}],
  "experimental": {"clash_api": {"external_controller": "127.0.0.1:0", "secret": "%s"}}
})",
                                        kSecret));
  e->proc = testsupport::ChildProcess::Start(
      {(testsupport::DevEngineDir() / "sing-box").string(), "run", "-c", (e->dir / "config.json").string()});
  if (!e->proc->WaitForOutput("sing-box started", 10s)) return e;
  e->api = testsupport::PortAfter(e->proc->Output(), "clash-api: restful api listening at");
  e->httpIn = testsupport::PortAfter(e->proc->Output(), "inbound/http[http-in]: tcp server started at");
  return e;
}

// Carries one plain HTTP exchange through the engine's HTTP inbound (to its
// own statistics endpoint, the one loopback server at hand) and returns how
// many bytes came back.
std::size_t fetchThroughEngine(int proxyPort, int targetPort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(proxyPort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::size_t received = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // A proxy needs the full URL in the request line. "Connection: close" asks for the connection
    // to end after the answer, which is what ends the read loop below.
    const std::string request = base::Fmt(
        "GET http://127.0.0.1:%d/connections HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n"
        "Connection: close\r\n\r\n",
        targetPort, targetPort, kSecret);
    // A failed connect or a short write leaves received at 0, and the caller asserts more than
    // that.
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) received += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return received;
}

TEST(FetchTrafficStatsIntegration, ReadsTheOpenStreamAndTheTotalsWithTheSecret) {
  auto engine = startEngine();
  ASSERT_GT(engine->api, 0) << engine->proc->Output();
  ASSERT_GT(engine->httpIn, 0) << engine->proc->Output();
  const std::string addr = base::Fmt("127.0.0.1:%d", engine->api);

  // Without this exchange the totals could stay at 0 and the polling below would have nothing to
  // find.
  ASSERT_GT(fetchThroughEngine(engine->httpIn, engine->api), 0u);
  // The totals count what went through; /traffic stays open after its first
  // line, so a read that returns at all returned at that line.
  TrafficStats stats;
  // The totals may lag behind the exchange, so up to 50 reads are made, 100 ms apart, about 5
  // seconds of sleep in all. A read that fails ends the test at once.
  for (int attempt = 0; attempt < 50 && stats.DownloadTotal == 0; ++attempt) {
    auto got = fetchTrafficStats(base::Context::Background(), addr, kSecret);
    ASSERT_TRUE(got) << got.error().Message();
    stats = *got;
    if (stats.DownloadTotal == 0) std::this_thread::sleep_for(100ms);
  }
  EXPECT_GT(stats.DownloadTotal, 0);
  EXPECT_GT(stats.UploadTotal, 0);
  // The exchange may be over when the rates are sampled, so 0 is a valid rate.
  EXPECT_GE(stats.Up, 0);
  EXPECT_GE(stats.Down, 0);
}

TEST(FetchTrafficStatsIntegration, WithoutTheSecretTheEngineRefuses) {
  auto engine = startEngine();
  ASSERT_GT(engine->api, 0) << engine->proc->Output();
  const std::string addr = base::Fmt("127.0.0.1:%d", engine->api);
  // An empty secret and a wrong one must give the same error.
  auto got = fetchTrafficStats(base::Context::Background(), addr, "");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "http 401");
  auto wrong = fetchTrafficStats(base::Context::Background(), addr, "not-the-secret");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message(), "http 401");
}

TEST(FetchTrafficStatsIntegration, NothingListeningFails) {
  // Nothing is started on this port, so the read must come back as an error.
  const int port = testsupport::FreeLoopbackPort();
  EXPECT_FALSE(fetchTrafficStats(base::Context::Background(), base::Fmt("127.0.0.1:%d", port), kSecret));
}

}  // namespace
}  // namespace korvane::traffic
