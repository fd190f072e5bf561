// One statistics tick on the UI thread with the side panel open (goal: at
// most 1 ms). BM_StatisticsTick: the totals' update, the chart's push and the
// synchronous repaint of the traffic cell through the window's backing store,
// flush included. BM_StatisticsUpdate: the update and the push alone.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "gui/custom/theme.hpp"
#include "gui/pages_dashboard/dashboard.hpp"

namespace {

void tick(benchmark::State& state, bool repaint) {
  korvane::pages::Dashboard page(nullptr);
  page.SetSidePanelOpen(true);
  page.resize(page.WindowSizeFor(true));
  page.show();
  QApplication::processEvents();
  std::int64_t i = 0, up = 0, down = 0;
  for (auto _ : state) {
    ++i;
    const std::int64_t upRate = 1000 + (i * 7919) % 50'000, downRate = 20'000 + (i * 104'729) % 900'000;
    up += upRate;
    down += downRate;
    page.OnStats({.Up = upRate, .Down = downRate, .UploadTotal = up, .DownloadTotal = down});
    if (repaint) page.TrafficBox()->repaint();
  }
}

void BM_StatisticsTick(benchmark::State& state) { tick(state, true); }
BENCHMARK(BM_StatisticsTick)->Unit(benchmark::kMicrosecond);

void BM_StatisticsUpdate(benchmark::State& state) { tick(state, false); }
BENCHMARK(BM_StatisticsUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen").toUtf8());
  QApplication app(argc, argv);
  korvane::custom::ApplyTheme(&app, korvane::custom::NewDarkThemeWithScale(1));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
