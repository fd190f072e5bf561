// The status panel and its loop against the development service's metrics
// (HTTPS with its own CA, basic authentication with the built key), on the
// offscreen platform.
#include "gui/status_panel/status_panel.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <QScrollArea>
#include <QTest>

#include "base/tasks.hpp"
#include "devservice/server.hpp"
#include "gui/custom/font_label.hpp"
#include "support/i18n_language.hpp"
#include "support/temp_dir.hpp"

namespace korvane::statuspanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
constexpr int kWaitMs = 30000;  // against hangs only

constexpr const char* kMetrics =
    "# HELP monitor_status Monitor Status\n"
    "# TYPE monitor_status gauge\n"
    "monitor_status{monitor_type=\"http\",monitor_name=\"B\",monitor_url=\"https://b.test\"} 1\n"
    "monitor_response_time{monitor_type=\"http\",monitor_name=\"B\"} 123.45\n"
    "monitor_response_time{monitor_name=\"a\"} 0\n"
    "monitor_status{monitor_name=\"A\"} 1.9\n"
    "monitor_response_time{monitor_name=\"A\"} 41\n"
    "monitor_status{monitor_name=\"Z\"} -1\n"
    "monitor_status{monitor_name=\"P\"} 2\n"
    "monitor_status{monitor_name=\"M\"} 3\n";

// Runs the queued shows and deletes of a list that was just redrawn.
void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The texts a panel shows, in screen order per kind.
Strings texts(const UptimePanel& panel, const char* name) {
  settle();
  Strings out;
  for (auto* l : panel.List()->findChildren<custom::FontLabel*>(name)) {
    if (l->isVisibleTo(panel.List())) out.push_back(l->Text().toStdString());
  }
  return out;
}
Strings badges(const UptimePanel& panel) {
  settle();
  Strings out;
  for (auto* b : panel.List()->findChildren<QWidget*>("uptimeBadge"))
    out.push_back(b->accessibleName().toStdString());
  return out;
}

class StatusPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = devservice::Server::Start(
        {.TLS = true, .CertDir = certs_.Path(), .SeedFile = {}, .FeedDir = {}, .Port = 0});
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);
    settings_ = buildinfo::Default();
    settings_.StatusMetricsURL = server_->BaseURL();
    server_->SetMetrics(kMetrics);
    panel_.resize(300, 460);
    panel_.show();
  }
  void TearDown() override {
    loop_.reset();
    tasks_->Close();
  }

  UptimeLoop& start(std::chrono::milliseconds period = kRefreshPeriod) {
    loop_ = std::make_unique<UptimeLoop>(tasks_, DefaultFetch(settings_, server_->CAFile().string()), period);
    loop_->Start(&panel_);
    return *loop_;
  }
  bool waitState(UptimePanel::State s, UptimePanel* p = nullptr) {
    p = p ? p : &panel_;
    return QTest::qWaitFor([&] { return p->CurrentState() == s; }, kWaitMs);
  }
  std::size_t metricsRequests() const {
    std::size_t n = 0;
    for (const auto& r : server_->Requests()) n += r.Path == "/metrics";
    return n;
  }

  static void screenshot(QWidget* w, const std::string& name) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    EXPECT_TRUE(w->grab().save(QString::fromStdString((dir / name).string()))) << name;
  }

  testsupport::TempDir certs_;
  std::unique_ptr<devservice::Server> server_;
  buildinfo::Settings settings_;
  std::shared_ptr<base::TaskGroup> tasks_ = std::make_shared<base::TaskGroup>();
  std::unique_ptr<UptimeLoop> loop_;
  UptimePanel panel_;
};

TEST_F(StatusPanelTest, ShowsTheMonitorsSortedWithBadgesAndResponseTimes) {
  testsupport::LanguageScope en("en");
  EXPECT_EQ(panel_.CurrentState(), UptimePanel::State::Empty);
  start();  // the first refresh comes at once, not after a period
  ASSERT_TRUE(waitState(UptimePanel::State::Listing));
  EXPECT_EQ(texts(panel_, "uptimeName"), (Strings{"A", "B", "M", "P", "Z", "a"}));
  EXPECT_EQ(badges(panel_), (Strings{"Up", "Up", "Maintenance", "Pending", "Unknown", "Down"}));
  EXPECT_EQ(texts(panel_, "uptimeResponse"), (Strings{"41.0 ms", "123.5 ms", "N/A", "N/A", "N/A", "N/A"}));
  EXPECT_EQ(panel_.StateLine()->Text(), "Updated 0 seconds ago");
  EXPECT_TRUE(server_->Requests().back().Headers.at("authorization").starts_with("Basic "));
}

TEST_F(StatusPanelTest, ARefusedKeyAndABodyWithoutMonitorsShowTheirLine) {
  testsupport::LanguageScope en("en");
  struct Case {
    const char* name;
    bool wrongKey;
    std::string metrics;
    UptimePanel::State state;
    std::string line;
  };
  const Case cases[] = {
      {"401", true, kMetrics, UptimePanel::State::Error, "Connection unavailable"},
      {"no monitors", false, "# TYPE up gauge\nup{job=\"x\"} 1\nmonitor_status 1\n",
       UptimePanel::State::NoServices, "No services found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.wrongKey) settings_.StatusKeyMask[0] ^= 0x5a;
    server_->SetMetrics(c.metrics);
    // The panel listed before, so the line replaces the rows.
    panel_.SetEntries({{.Name = "old", .Status = 1, .ResponseMs = 1}}, std::chrono::system_clock::now());
    start();
    ASSERT_TRUE(waitState(c.state));
    EXPECT_EQ(texts(panel_, "uptimeNote"), Strings{c.line});
    EXPECT_TRUE(texts(panel_, "uptimeName").empty());
    if (c.state == UptimePanel::State::Error) {
      EXPECT_EQ(panel_.StateLine()->Text().toStdString(), c.line);
      EXPECT_FALSE(panel_.LastUpdated());
    }
    loop_.reset();
    settings_ = buildinfo::Default();
    settings_.StatusMetricsURL = server_->BaseURL();
  }
}

TEST_F(StatusPanelTest, TheLoopRefreshesEveryPeriodMovesToANewPanelAndStopsOnStop) {
  UptimeLoop& loop = start(100ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return metricsRequests() >= 3; }, kWaitMs));

  // A language rebuild's new panel: the loop moves there and the old panel
  // hears nothing more.
  UptimePanel rebuilt;
  loop.Start(&rebuilt);
  ASSERT_TRUE(waitState(UptimePanel::State::Listing, &rebuilt));
  server_->SetMetrics("");
  ASSERT_TRUE(waitState(UptimePanel::State::NoServices, &rebuilt));
  EXPECT_EQ(panel_.CurrentState(), UptimePanel::State::Listing);

  loop.Stop();
  EXPECT_FALSE(loop.Running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tasks_->Running() == 0; }, kWaitMs));
  const std::size_t after = metricsRequests();
  server_->SetMetrics(kMetrics);
  QTest::qWait(400);
  EXPECT_EQ(metricsRequests(), after);
  EXPECT_EQ(rebuilt.CurrentState(), UptimePanel::State::NoServices);
}

TEST_F(StatusPanelTest, ALanguageChangeRelabelsAndMirrorsTheRows) {
  start();
  ASSERT_TRUE(waitState(UptimePanel::State::Listing));
  for (const char* code : {"fa", "en", "ar", "zh"}) {
    SCOPED_TRACE(code);
    testsupport::LanguageScope lang(code);
    panel_.RetranslateUi();
    settle();
    EXPECT_EQ(panel_.Title()->Text().toStdString(), i18n::Tr("ui.uptime.title"));
    EXPECT_EQ(badges(panel_).front(), i18n::Tr("ui.uptime.status.up"));
    // The badge sits on the side away from the reading edge.
    auto* row = panel_.List()->findChildren<QWidget*>("uptimeRow").front();
    auto* name = row->findChild<QWidget*>("uptimeName");
    auto* badge = row->findChild<QWidget*>("uptimeBadge");
    EXPECT_EQ(badge->x() < name->x(), i18n::isRightToLeft());
    screenshot(&panel_, std::string("status_panel_") + code + ".png");
  }
}

}  // namespace
}  // namespace korvane::statuspanel
