// The UI thread's rows: each sample is one step as the program runs it,
// timed on its own, with the events it posts delivered before the clock
// stops.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include "api/config_items.hpp"
#include "base/format.hpp"
#include "devservice/metrics_route.hpp"
#include "gui/app/server_selection.hpp"
#include "gui/app/tray_menu.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "gui/pages_pricing/page.hpp"
#include "gui/shell/tray.hpp"
#include "gui/uptime/metrics.hpp"
#include "inproc.hpp"

namespace korvane::bench {

namespace {

constexpr int kServers = 1000;
constexpr int kPlans = 100;
constexpr size_t kMetricsBytes = 1 << 20;

// Shows w and waits until the display has exposed it.
base::Status showExposed(QWidget& w) {
  w.show();
  QElapsedTimer clock;
  clock.start();
  while (!(w.windowHandle() && w.windowHandle()->isExposed())) {
    if (clock.elapsed() > 10000) return base::Fail("a window was never exposed");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  DrainEvents();
  return {};
}

base::Result<RowLine> statisticsTick(const InprocOptions& options) {
  pages::Dashboard page(nullptr);
  page.SetSidePanelOpen(true);
  page.resize(page.WindowSizeFor(true));
  if (auto shown = showExposed(page); !shown) return base::Fail(shown.error());
  std::int64_t i = 0, up = 0, down = 0;
  // The update, the chart's push and the synchronous repaint of the traffic
  // block through the window's backing store to the display.
  auto tick = [&] {
    ++i;
    const std::int64_t upRate = 1000 + (i * 7919) % 50'000, downRate = 20'000 + (i * 104'729) % 900'000;
    up += upRate;
    down += downRate;
    page.OnStats({.Up = upRate, .Down = downRate, .UploadTotal = up, .DownloadTotal = down});
    page.TrafficBox()->repaint();
  };
  TimeEach(60, tick);  // a full chart before counting
  return RowLine{"Statistics tick on the UI thread: update, push, repaint (ms)", 1.0,
                 TimeEach(options.samples * 10, tick)};
}

std::vector<api::ConfigItem> subscription(char variant) {
  std::vector<api::ConfigItem> servers;
  servers.reserve(kServers);
  for (int i = 0; i < kServers; ++i) {
    const std::string link = base::Fmt(
        "vless://11111111-2222-3333-4444-%012d@10.%d.%d.%d:443?security=tls&sni=s%d.example.net#srv-%c%d", i,
        i / 65536, (i / 256) % 256, i % 256, i, variant, i);
    servers.push_back({base::Fmt("Server %c %04d (%s)", variant, i, i % 3 ? "Frankfurt" : "Amsterdam"), link,
                       api::StableConfigID(link)});
  }
  return servers;
}

// The tray's part of a new server list, as the composition renders it.
void renderTray(const app::ServerSelection& selection, shell::Tray& tray) {
  const app::TrayMenuModel model = app::buildTrayMenu(selection.Snapshot());
  std::vector<shell::TrayEntry> servers;
  servers.reserve(model.servers.size());
  for (const auto& server : model.servers) {
    servers.push_back(
        shell::TrayEntry::Action(server.id, QString::fromStdString(server.text), model.enabled.servers));
  }
  tray.SetMenu(shell::StandardTrayMenu(std::move(servers), model.enabled.select, model.enabled.connect,
                                       model.enabled.disconnect));
}

base::Result<RowLine> thousandServers(const InprocOptions& options) {
  auto selection = std::make_shared<app::ServerSelection>();
  pages::Dashboard page(selection);
  page.resize(page.WindowSizeFor(false));
  if (auto shown = showExposed(page); !shown) return base::Fail(shown.error());
  shell::Tray tray([](const std::string&) {});
  tray.Start();
  QElapsedTimer clock;
  clock.start();
  while (!tray.Ready()) {
    if (clock.elapsed() > 30000) return base::Fail("the tray was never set up");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // Two different lists in turn, so that every merge changes every entry
  // and the tray's menu is rebuilt each time.
  const std::vector<api::ConfigItem> lists[2] = {subscription('A'), subscription('B')};
  int n = 0;
  auto apply = [&] {
    page.MergeServers(lists[n++ % 2], "");
    renderTray(*selection, tray);
    DrainEvents();
  };
  TimeEach(2, apply);
  auto samples = TimeEach(options.samples, apply);
  if (page.Selection().Snapshot().configs.size() != kServers || tray.Menu().entries.empty())
    return base::Fail("the subscription did not reach the drop-down and the tray");
  return RowLine{"1,000-server subscription to the drop-down and the tray: labels, merge, menu (ms)", 20.0,
                 std::move(samples)};
}

base::Result<RowLine> metricsParse(const InprocOptions& options) {
  std::vector<devservice::Monitor> monitors;
  std::string body;
  for (int batch = 1; body.size() < kMetricsBytes; batch *= 2) {
    for (int i = static_cast<int>(monitors.size()); i < batch * 256; ++i)
      monitors.push_back({base::Fmt("service-%d.region-%d", i, i % 17), i % 4, 12.5 + i % 900});
    body = devservice::RenderMetrics(monitors);
  }
  body.resize(body.rfind('\n', kMetricsBytes) + 1);  // 1 MiB of whole lines
  base::Status failed;
  auto samples = TimeEach(options.samples, [&] {
    auto entries = uptime::parseUptimeMetrics(body);
    if (!entries) failed = base::Fail(entries.error());
  });
  if (!failed) return base::Fail(failed.error());
  return RowLine{"Status panel: parse of a 1 MB metrics body (ms)", 10.0, std::move(samples)};
}

base::Result<RowLine> pricingRebuild(const InprocOptions& options) {
  // Two lists that differ in every price, in turn: each refresh builds every
  // row again (an unchanged list only restyles the rows it has).
  auto plansPricedFrom = [](int base) {
    pricing::Plans plans;
    for (int i = 0; i < kPlans; ++i) {
      plans.push_back({.ID = base::Fmt("plan-%d", i),
                       .Name = base::Fmt("Plan %d", i),
                       .Price = base::Fmt("%d", base + i * 1000),
                       .Bandwidth = static_cast<std::int64_t>(i + 1) << 30,
                       .Description = "30 days on every server",
                       .IsActive = true});
    }
    return plans;
  };
  const pricing::Plans lists[] = {plansPricedFrom(100000), plansPricedFrom(200000)};
  auto cache = std::make_shared<pricing::PricingCache>();
  cache->Store(lists[0]);  // fresh: a refresh shows it without a request
  pricingpage::Host host;
  host.Username = [] { return std::string("demo"); };
  pricingpage::PricingPage page(host, pricingpage::Options{cache, nullptr});
  page.resize(420, 640);
  if (auto shown = showExposed(page); !shown) return base::Fail(shown.error());
  page.Open();  // the plans card shown, as the user sees it
  DrainEvents();
  int turn = 0;
  auto rebuild = [&] {
    cache->Store(lists[++turn % 2]);
    page.RefreshPricing(false);
    DrainEvents();
  };
  TimeEach(2, rebuild);
  return RowLine{"Pricing page: rebuild with 100 new plans on the UI thread (ms)", 30.0,
                 TimeEach(options.samples, rebuild)};
}

}  // namespace

std::vector<double> TimeEach(int count, const std::function<void()>& step) {
  std::vector<double> samples;
  samples.reserve(count);
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step();
    samples.push_back(Ms(std::chrono::steady_clock::now() - start));
  }
  return samples;
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void DrainEvents() {
  for (int pass = 0; pass < 10 && QCoreApplication::instance(); ++pass) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    if (!QCoreApplication::instance()->eventDispatcher()->processEvents(QEventLoop::AllEvents)) break;
  }
}

base::Result<std::vector<RowLine>> UIRows(const InprocOptions& options) {
  std::vector<RowLine> rows;
  for (auto* measure : {statisticsTick, thousandServers, metricsParse, pricingRebuild}) {
    auto row = measure(options);
    if (!row) return base::Fail(row.error());
    rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace korvane::bench
