// The idle dashboard with a few servers and a profile, drawn in four
// languages into <build>/screenshots/dashboard-<lang>.png, for a person to
// look at.
#include <chrono>
#include <filesystem>

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "assets/assets.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "support/i18n_language.hpp"

namespace korvane::pages {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The profile has used 37.5 of 50 GiB, so a quarter of the traffic is left. The extra hour keeps
// the expiry more than twelve full days away when the page is drawn moments later; without it, a
// count rounded down would say 11.
api::ProfileResponse demoProfile() {
  api::ProfileResponse response;
  api::ProfileData& profile = response.Data.Profile;
  profile.Email = "alice";
  // The 64-bit operand matters: 50 << 30 does not fit a 32-bit int.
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

// An absent asset, or data that Qt can't decode, gives a null pixmap rather than a failed test.
QPixmap asset(const char* path) {
  QPixmap pixmap;
  if (auto data = assets::GetAsset(path)) pixmap.loadFromData(data->data(), static_cast<uint>(data->size()));
  return pixmap;
}

TEST(DashboardScreenshots, IdleWithServersAndProfile) {
  const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  for (std::string_view language : {"fa", "en", "ar", "zh"}) {
    SCOPED_TRACE(std::string(language));
    // Set before the page is built, so that its texts are made in this language from the start.
    testsupport::LanguageScope scope(language);
    Dashboard page(std::make_shared<app::ServerSelection>(), asset("img/inAppLogo.png"));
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
    page.setFixedSize(300, 600);
    page.show();
    // Handling one round of events can post more, such as layout requests, so a single round could
    // leave the layout unfinished in the picture.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

    const QImage image = page.grab().toImage();
    // The grabbed image is measured in device pixels: at a scale factor of 2 it would be 600 by
    // 1200 and fail here.
    ASSERT_EQ(image.size(), QSize(300, 600));
    const fs::path file = dir / ("dashboard-" + std::string(language) + ".png");
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
  }
}

}  // namespace
}  // namespace korvane::pages
