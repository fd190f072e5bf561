// The subscription page's rebuild of 100 plan rows on the UI thread, from a
// fresh cache, with the old rows deleted (goal: at most 30 ms).
#include <benchmark/benchmark.h>

#include <QApplication>

#include "base/format.hpp"
#include "gui/custom/theme.hpp"
#include "gui/pages_pricing/page.hpp"
#include "gui/pages_pricing/rows.hpp"

namespace {

using namespace korvane;

// The list is stored once, before the timing starts, so each iteration refreshes from the same
// stored plans. Unlike the next benchmark, this one never calls Open(); it only shows the page
// widget.
void BM_RebuildHundredPlans(benchmark::State& state) {
  auto cache = std::make_shared<pricing::PricingCache>();
  pricing::Plans plans;
  for (int i = 0; i < 100; ++i) {
    // Prices run from 100000 to 199000 and bandwidths from 1 to 100 GiB. The cast comes before the
    // shift because 100 << 30 does not fit in a 32-bit int.
    plans.push_back({.ID = base::Fmt("plan-%d", i),
                     .Name = base::Fmt("Plan %d", i),
                     .Price = base::Fmt("%d", 100000 + i * 1000),
                     .Bandwidth = static_cast<std::int64_t>(i + 1) << 30,
                     .Description = "30 days on every server",
                     .IsActive = true});
  }
  cache->Store(plans);
  pricingpage::Host host;
  host.Username = [] { return std::string("alice"); };
  pricingpage::PricingPage page(host, pricingpage::Options{cache, nullptr});
  page.resize(420, 640);
  page.show();
  for (auto _ : state) {
    page.RefreshPricing(false);
    QCoreApplication::processEvents();
    // Outside a running event loop, processEvents leaves objects passed to deleteLater in the
    // queue. Without this call they would pile up over the iterations and their deletion would go
    // unmeasured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_RebuildHundredPlans)->Unit(benchmark::kMillisecond);

// Two lists whose prices differ in turn, so that every refresh builds all
// rows anew, on the shown page with the plans in view.
void BM_RebuildHundredNewPlans(benchmark::State& state) {
  pricing::Plans lists[2];
  for (int n = 0; n < 2; ++n) {
    for (int i = 0; i < 100; ++i) {
      // The list number n is part of the price: plan-0 costs 100000 in the first list and 100001
      // in the second, while IDs and names stay equal.
      lists[n].push_back({.ID = base::Fmt("plan-%d", i),
                          .Name = base::Fmt("Plan %d", i),
                          .Price = base::Fmt("%d", 100000 + i * 1000 + n),
                          .Bandwidth = static_cast<std::int64_t>(i + 1) << 30,
                          .Description = "30 days on every server",
                          .IsActive = true});
    }
  }
  auto cache = std::make_shared<pricing::PricingCache>();
  cache->Store(lists[0]);
  pricingpage::Host host;
  host.Username = [] { return std::string("alice"); };
  pricingpage::PricingPage page(host, pricingpage::Options{cache, nullptr});
  page.resize(420, 640);
  page.show();
  page.Open();
  QCoreApplication::processEvents();
  int n = 0;
  for (auto _ : state) {
    // n starts at 0 and is raised before use, so the first iteration stores lists[1], which
    // already differs from the list shown before the loop.
    cache->Store(lists[++n % 2]);
    page.RefreshPricing(false);
    // Handling events can post new ones, so later passes pick up what earlier passes left and the
    // work stays within its own iteration.
    for (int pass = 0; pass < 3; ++pass) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }
}
BENCHMARK(BM_RebuildHundredNewPlans)->Unit(benchmark::kMillisecond);

void BM_BuildRowsOnly(benchmark::State& state) {
  pricing::Plans plans;
  for (int i = 0; i < 100; ++i) {
    plans.push_back({.ID = base::Fmt("plan-%d", i),
                     .Name = base::Fmt("Plan %d", i),
                     .Price = base::Fmt("%d", 100000 + i * 1000),
                     .Bandwidth = static_cast<std::int64_t>(i + 1) << 30,
                     .Description = "30 days on every server",
                     .IsActive = true});
  }
  for (auto _ : state) {
    // The rows come back as raw pointers that belong to the caller. Deleting them is part of the
    // measured time.
    auto rows = pricingpage::buildPricingRows(plans, "plan-3", false, {});
    for (auto* w : rows) delete w;
  }
}
BENCHMARK(BM_BuildRowsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A platform already set in the environment is kept; offscreen is only the default. This has to
  // come before QApplication, which picks its platform while it is constructed.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen").toUtf8());
  QApplication app(argc, argv);
  korvane::custom::ApplyTheme(&app, korvane::custom::NewDarkThemeWithScale(1));
  // QApplication has by now removed the arguments it recognises from argc and argv, so the
  // benchmark library parses only what is left.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
