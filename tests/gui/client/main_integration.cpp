// The pages on Qt's offscreen platform, with the dark theme installed.
#include <QApplication>

#include <gtest/gtest.h>

#include "gui/custom/theme.hpp"
#include "support/engine_process.hpp"

namespace korvane::client::testing {
bool gPrivateNetwork = false;
}

int main(int argc, char** argv) {
  // Before any thread: as root the whole process gets a network namespace of
  // its own, so the tunnel an App VPN connect makes goes away with it.
  korvane::client::testing::gPrivateNetwork = korvane::testsupport::EnterPrivateNetwork();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  korvane::custom::ApplyTheme(&app, korvane::custom::NewDarkThemeWithScale(1.0f));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
