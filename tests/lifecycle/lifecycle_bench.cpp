// The client's own share of a proxy-mode run: writing the configuration,
// launching the engine and returning a ready handle, and closing it again.
// Uses the development engine when it is built (or ENGINE names one), else a
// shell-script engine that only waits to be stopped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sbox/handle.hpp"
#include "support/lifecycle_process.hpp"
#include "support/temp_dir.hpp"
#include "utils/port.hpp"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

std::string engineDir(const testsupport::TempDir& dir) {
  if (const char* e = std::getenv("ENGINE"); e && *e) return fs::path(e).parent_path().string();
  for (const char* rel : {"/tools/devengine", "/tools/devengine/bin"}) {
    fs::path candidate = fs::path(KORVANE_BINARY_DIR + std::string(rel)) / "sing-box";
    if (fs::exists(candidate)) return candidate.parent_path().string();
  }
  testsupport::WriteScript(dir.Path(), "sing-box",
                           "trap 'exit 0' TERM\necho sing-box started\nwhile :; do sleep 1; done");
  return dir.Path().string();
}

std::string proxyConfig() {
  auto socks = *utils::PickFreePort(), http = *utils::PickFreePort(), stats = *utils::PickFreePort();
  return "{\"log\":{\"level\":\"info\"},\"inbounds\":[{\"type\":\"socks\",\"tag\":\"socks-in\",\"listen\":"
         "\"127.0.0.1\","
         "\"listen_port\":" +
         std::to_string(socks) +
         "},{\"type\":\"http\",\"tag\":\"http-in\",\"listen\":\"127.0.0.1\",\"listen_port\":" +
         std::to_string(http) +
         "}],\"outbounds\":[{\"type\":\"direct\",\"tag\":\"direct\"}],\"experimental\":{\"clash_api\":{"
         "\"external_controller\":\"127.0.0.1:" +
         std::to_string(stats) + "\",\"secret\":\"\"}}}";
}

void BM_ProxyStart(benchmark::State& state) {
  testsupport::TempDir dir;
  testsupport::ScopedPathPrefix path(engineDir(dir));
  int n = 0;
  for (auto _ : state) {
    fs::path cfg = dir / ("config-" + std::to_string(n++) + ".json");
    { std::ofstream(cfg) << proxyConfig(); }
    sbox::Handle handle(cfg.string());
    handle.SetLifecycle({1, 1}, "proxy");
    if (auto st = handle.Start(base::Context::Background()); !st) {
      state.SkipWithError(st.error().Message().c_str());
      break;
    }
    state.PauseTiming();
    handle.Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProxyStart)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ProxyClose(benchmark::State& state) {
  testsupport::TempDir dir;
  testsupport::ScopedPathPrefix path(engineDir(dir));
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path cfg = dir / ("config-" + std::to_string(n++) + ".json");
    { std::ofstream(cfg) << proxyConfig(); }
    sbox::Handle handle(cfg.string());
    auto st = handle.Start(base::Context::Background());
    // Let the engine finish its own start so the close measures the stop.
    testsupport::Eventually([&] { return handle.LastOutput().find("sing-box started") != std::string::npos; },
                            5000);
    state.ResumeTiming();
    if (!st || !handle.CloseErr()) {
      state.SkipWithError("start or close failed");
      break;
    }
  }
}
BENCHMARK(BM_ProxyClose)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
