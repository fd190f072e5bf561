// The status panel's parse of a 1 MB metrics body (goal: at most 10 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "base/format.hpp"
#include "gui/uptime/metrics.hpp"

namespace {

// Adds whole rounds of four lines, so the body ends at or slightly above size. A round takes under
// 400 bytes; 1 MiB therefore needs more than 2000 rounds, and the first names come a second time,
// which makes the parser update entries as well as add them.
std::string metricsBody(std::size_t size) {
  std::string body;
  for (int i = 0; body.size() < size; ++i) {
    const std::string name = korvane::base::Fmt("service-%d", i % 2000);
    body += "# HELP monitor_status Monitor status (1 = UP, 0= DOWN, 2= PENDING, 3= MAINTENANCE)\n";
    body += korvane::base::Fmt(
        "monitor_status{monitor_name=\"%s\",monitor_type=\"http\",monitor_url=\"https://%s.example.net/\","
        "monitor_hostname=\"null\",monitor_port=\"null\"} %d\n",
        name, name, i % 4);
    body += korvane::base::Fmt("monitor_response_time{monitor_name=\"%s\",monitor_type=\"http\"} %d.25\n",
                               name, i % 900);
    body += "monitor_cert_days_remaining{monitor_name=\"" + name + "\"} 42\n";
  }
  return body;
}

void BM_ParseUptimeMetrics1MB(benchmark::State& state) {
  // Built before the loop, so that making the text is not timed.
  const std::string body = metricsBody(1 << 20);
  for (auto _ : state) {
    auto entries = korvane::uptime::parseUptimeMetrics(body);
    if (!entries) state.SkipWithError(entries.error().Message().c_str());
    // Keeps the compiler from dropping a parse whose result is otherwise unused.
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseUptimeMetrics1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
