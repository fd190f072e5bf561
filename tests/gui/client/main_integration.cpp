// The pages on Qt's offscreen platform, with the dark theme installed.
#include <QApplication>

#include <gtest/gtest.h>

#include "gui/custom/theme.hpp"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  korvane::custom::ApplyTheme(&app, korvane::custom::NewDarkThemeWithScale(1.0f));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
