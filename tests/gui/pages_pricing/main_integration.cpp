// One QApplication for the whole run, on the offscreen platform unless the
// caller picked another one, with the program's theme and fonts.
#include <QApplication>

#include <gtest/gtest.h>

#include "gui/custom/accessibility.hpp"
#include "gui/custom/theme.hpp"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen").toUtf8());
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  korvane::custom::ApplyTheme(&app, korvane::custom::NewDarkThemeWithScale(1));
  korvane::custom::InstallAccessibility();  // as the program does
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
