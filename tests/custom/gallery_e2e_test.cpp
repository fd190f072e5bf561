// Runs the widget gallery in a real X server (a private Xvfb) in each direction and
// keeps the screenshots in the build tree (<build>/screenshots/gallery-*.png).
#include <filesystem>

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include "xvfb_server.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Pixels of exactly this colour in the image.
int countColour(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) n += (line[x] & 0xffffff) == (colour & 0xffffff);
  }
  return n;
}

// The mean x of the pixels of colour: where on the page that colour sits.
double meanX(const QImage& image, QRgb colour) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & 0xffffff) == (colour & 0xffffff)) {
        sum += x;
        ++n;
      }
    }
  }
  return n ? sum / n : -1;
}

QImage runGallery(const std::string& lang) {
  const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  const fs::path png = dir / ("gallery-" + lang + ".png");
  fs::remove(png);

  testsupport::XvfbServer xvfb;
  if (xvfb.Display().isEmpty()) {
    ADD_FAILURE() << "Xvfb did not start";
    return {};
  }
  QProcess gallery;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", xvfb.Display());
  gallery.setProcessEnvironment(env);
  gallery.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  gallery.start(KORVANE_GALLERY,
                {"--lang", QString::fromStdString(lang), "--save", QString::fromStdString(png.string())});
  if (!gallery.waitForFinished(60000)) {
    gallery.kill();
    gallery.waitForFinished(5000);
    ADD_FAILURE() << "the gallery did not finish";
    return {};
  }
  EXPECT_EQ(gallery.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(gallery.exitCode(), 0);
  QImage image(QString::fromStdString(png.string()));
  return image.convertToFormat(QImage::Format_RGB32);
}

TEST(Gallery, ScreenshotsInBothDirectionsShowTheDarkTheme) {
  const QImage ltr = runGallery("en");
  const QImage rtl = runGallery("fa");
  const QImage arabic = runGallery("ar");
  ASSERT_FALSE(ltr.isNull());
  ASSERT_FALSE(rtl.isNull());
  ASSERT_FALSE(arabic.isNull());
  EXPECT_EQ(ltr.width(), rtl.width());
  EXPECT_GE(ltr.width(), 700);

  const QRgb background = qRgb(14, 16, 18);
  const QRgb button = qRgb(12, 198, 79);
  const QRgb pillOn = qRgb(34, 197, 94);
  for (const QImage* image : {&ltr, &rtl, &arabic}) {
    EXPECT_GT(countColour(*image, background), image->width() * image->height() / 3);
    EXPECT_GT(countColour(*image, button), 2000);
    EXPECT_GT(countColour(*image, pillOn), 500);
  }
  // Rows start at the left in English and at the right in Persian.
  EXPECT_LT(meanX(ltr, pillOn), ltr.width() / 2.0);
  EXPECT_GT(meanX(rtl, pillOn), rtl.width() / 2.0);
  EXPECT_GT(meanX(arabic, pillOn), arabic.width() / 2.0);
}

}  // namespace
}  // namespace korvane
