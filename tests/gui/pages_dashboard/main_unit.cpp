// The page tests share one QApplication on the offscreen platform (unless
// the caller picked another one), themed as the program themes it.
#include <QApplication>

#include <gtest/gtest.h>

#include "gui/custom/accessibility.hpp"
#include "gui/custom/theme.hpp"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen").toUtf8());
  QApplication app(argc, argv);
  korvane::custom::InstallAccessibility();
  korvane::custom::ApplyTheme(&app, korvane::custom::NewDarkThemeWithScale(1));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
