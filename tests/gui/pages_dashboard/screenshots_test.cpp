// The dashboard with a few servers and a profile, idle, connecting and
// connected with the side panel open, drawn in four languages into
// <build>/screenshots/dashboard-<state>-<lang>.png, for a person to look at.
#include <chrono>
#include <cmath>
#include <filesystem>

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "assets/assets.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "gui/status_panel/status_panel.hpp"
#include "support/i18n_language.hpp"

namespace korvane::pages {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

api::ProfileResponse demoProfile() {
  api::ProfileResponse response;
  api::ProfileData& profile = response.Data.Profile;
  profile.Email = "alice";
  profile.TotalGB = std::int64_t{50} << 30;
  profile.Traffic.Total = (std::int64_t{37} << 30) + (std::int64_t{1} << 29);
  profile.ExpiryTime = std::chrono::duration_cast<std::chrono::milliseconds>(
                           (std::chrono::system_clock::now() + 24h * 12 + 1h).time_since_epoch())
                           .count();
  const char* uuid = "0b1c3a3e-0000-4000-8000-000000000001";
  for (const char* server : {"de.example.test:443?type=tcp&security=tls#Germany%20%F0%9F%87%A9%F0%9F%87%AA",
                             "nl.example.test:443?type=ws&security=tls#Netherlands",
                             "fi.example.test:8443?type=grpc&security=reality#Finland"}) {
    response.Data.Links.push_back(std::string("vless://") + uuid + "@" + server);
  }
  return response;
}

QPixmap asset(const char* path) {
  QPixmap pixmap;
  if (auto data = assets::GetAsset(path)) pixmap.loadFromData(data->data(), static_cast<uint>(data->size()));
  return pixmap;
}

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void save(QWidget& page, const std::string& state, std::string_view language) {
  settle();
  const QImage image = page.grab().toImage();
  ASSERT_EQ(image.size(), page.size());
  const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  const fs::path file = dir / ("dashboard-" + state + "-" + std::string(language) + ".png");
  ASSERT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
}

TEST(DashboardScreenshots, IdleConnectingConnected) {
  for (std::string_view language : {"fa", "en", "ar", "zh"}) {
    SCOPED_TRACE(std::string(language));
    testsupport::LanguageScope scope(language);
    auto selection = std::make_shared<app::ServerSelection>();
    Dashboard page(selection, asset("img/inAppLogo.png"));
    // Stands in for the language button that the application inserts.
    auto data = assets::GetAsset("img/translation.svg");
    ASSERT_TRUE(data);
    auto* language_button = new custom::CustomIconButton({}, custom::IconFromData(*data), {});
    language_button->SetColors(Qt::transparent, QColor(45, 47, 49, 120), QColor(230, 232, 236));
    language_button->SetIconSize(20);
    language_button->SetCornerRadius(8);
    language_button->SetBorder(QColor(0, 0, 0), 2);
    page.SetLanguageButton(language_button);
    page.ApplyProfileResponse(demoProfile(), "");
    auto* status = new statuspanel::UptimePanel();
    status->SetEntries({{"API", 1, 84.5}, {"Germany", 1, 131.25}, {"Finland", 0, 0}, {"Netherlands", 2, 402}},
                       std::chrono::system_clock::now());
    page.SetStatusPanel(status);
    page.SetStoredDNS(false, "1.1.1.1, 8.8.8.8");
    page.resize(300, 600);
    page.show();
    save(page, "idle", language);

    page.SetMode(engine::Mode::AppVPN);
    selection->SetState(app::ConnState::Connecting);
    page.OnState(app::ConnState::Connecting);
    save(page, "connecting", language);

    selection->SetState(app::ConnState::Connected);
    page.OnState(app::ConnState::Connected);
    QSize size;
    QObject::connect(&page, &Dashboard::windowSizeRequested, [&](int w, int h) { size = QSize(w, h); });
    page.SetSidePanelOpen(true);
    ASSERT_TRUE(size.isValid());
    page.resize(size);
    std::int64_t up = 0, down = 0;
    for (int i = 0; i < 60; ++i) {
      const auto upRate = static_cast<std::int64_t>(30'000 + 20'000 * std::sin(i / 4.0));
      const auto downRate =
          static_cast<std::int64_t>(260'000 + 180'000 * std::sin(i / 9.0) + 40'000 * std::sin(i / 2.0));
      up += upRate;
      down += downRate;
      page.OnStats({.Up = upRate, .Down = downRate, .UploadTotal = up, .DownloadTotal = down});
    }
    save(page, "connected", language);
  }
}

}  // namespace
}  // namespace korvane::pages
