// Speed of the manager's own share of a proxy-mode connect and disconnect,
// and of one statistics poll; run by hand, not by ctest. No desktop tools are
// on the search path and no desktop session is set, so the proxy falls back
// to the environment and no notification tool runs.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/log.hpp"
#include "engine/manager.hpp"
#include "support/engine_fakes.hpp"
#include "support/engine_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::engine {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kLink = "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:9?security=none#b";

struct World {
  World() {
    env.Set("PATH", KORVANE_DEVENGINE_DIR);
    env.Set("TMPDIR", tmp.Path().string());
    env.Unset("XDG_RUNTIME_DIR");
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) env.Unset(v);
  }
  testsupport::TempDir tmp;
  testsupport::EnvChanges env;
  // The engine's output goes to the log; keep it off the terminal.
  base::LogObserver quiet{[](std::string_view) {}};
};

int portOf(const std::string& addr) { return std::atoi(addr.c_str() + addr.rfind(':') + 1); }

void startOrSkip(benchmark::State& state, Manager& m) {
  if (auto st = m.Start(kLink, 0, 0, Mode::Proxy); !st) state.SkipWithError(st.error().Message().c_str());
}

void BM_StartProxy(benchmark::State& state) {
  World world;
  Manager m;
  for (auto _ : state) {
    const auto begin = Clock::now();
    startOrSkip(state, m);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    m.Stop();
  }
}
BENCHMARK(BM_StartProxy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_StopProxy(benchmark::State& state) {
  World world;
  Manager m;
  for (auto _ : state) {
    startOrSkip(state, m);
    testsupport::WaitUntil([&] { return testsupport::Listening(portOf(m.StatsAddr())); });
    const auto begin = Clock::now();
    m.Stop();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
  }
}
BENCHMARK(BM_StopProxy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// One GET with the secret; for a streamed answer only up to the first object.
bool get(int port, const std::string& path, const std::string& secret) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + secret +
                          "\r\nConnection: close\r\n\r\n";
  ok = ok && ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
  std::string text;
  char buf[4096];
  while (ok) {
    const auto body = text.find("\r\n\r\n");
    if (body != std::string::npos && text.find('}', body) != std::string::npos) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok && text.rfind("HTTP/1.1 200", 0) == 0;
}

// The client polls once a second; the engine answers a /traffic stream until
// its next tick notices the closed connection, so polls are paced a little
// apart to keep those from piling up.
void BM_StatsPoll(benchmark::State& state) {
  World world;
  Manager m;
  startOrSkip(state, m);
  const int port = portOf(m.StatsAddr());
  const std::string secret = m.StatsSecret();
  testsupport::WaitUntil([&] { return testsupport::Listening(port); });
  for (auto _ : state) {
    const auto begin = Clock::now();
    if (!get(port, "/traffic", secret) || !get(port, "/connections", secret)) {
      state.SkipWithError("statistics read failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m.Stop();
}
BENCHMARK(BM_StatsPoll)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace korvane::engine

BENCHMARK_MAIN();
