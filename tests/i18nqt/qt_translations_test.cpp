/*
 * Checks that installing Qt's own translations changes the texts of standard dialog buttons, and
 * that a failed install ends in English. The translator belongs to the application object and so
 * outlasts a single test, which is why the fixture returns to English after each one.
 */
#include "gui/i18n_qt/qt_translations.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include "gui/i18n/tr.hpp"

namespace korvane::i18nqt {
namespace {

// The texts a message box gives its standard buttons, as the user sees them.
struct ButtonTexts {
  QString ok, cancel, yes, no;
};
// Builds a new box on each call, so the texts come from the translator installed at that moment.
ButtonTexts messageBoxButtons() {
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
  return {box.button(QMessageBox::Ok)->text(), box.button(QMessageBox::Cancel)->text(),
          box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text()};
}

class QtTranslations : public testing::Test {
 protected:
  void TearDown() override { ASSERT_TRUE(InstallQtTranslations(*qApp, "en").has_value()); }
};

TEST_F(QtTranslations, GiveTheDialogButtonsTheLanguagesTexts) {
  struct Case {
    std::string_view language;
    QString cancel, yes;
  } cases[] = {
      {"de", "Abbrechen", "&Ja"}, {"fa", "انصراف", "&بله"}, {"ar", "ألغِ", "&نعم"},
      {"ru", "Отмена", "&Да"},    {"zh", "取消", "是(&Y)"}, {"en", "Cancel", "&Yes"},
  };
  for (const auto& c : cases) {
    const auto status = InstallQtTranslations(*qApp, c.language);
    ASSERT_TRUE(status.has_value()) << c.language << ": " << status.error().Message();
    // Asks the translator directly first and a real message box second, so a failure shows whether
    // the text or its use by the box is wrong.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), c.cancel) << c.language;
    const ButtonTexts shown = messageBoxButtons();
    EXPECT_EQ(shown.cancel, c.cancel) << c.language;
    EXPECT_EQ(shown.yes, c.yes) << c.language;
  }
}

// Switching replaces the previous language's translator instead of stacking
// another one above it, so no earlier language shows through.
TEST_F(QtTranslations, ReplaceThoseOfTheLanguageBefore) {
  ASSERT_TRUE(InstallQtTranslations(*qApp, "de").has_value());
  ASSERT_TRUE(InstallQtTranslations(*qApp, "ru").has_value());
  EXPECT_EQ(messageBoxButtons().cancel, "Отмена");
  // A second translator left under the application would make this 2, even if the newest one hid
  // it.
  EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), 1);
  ASSERT_TRUE(InstallQtTranslations(*qApp, "en").has_value());
  EXPECT_EQ(messageBoxButtons().cancel, "Cancel");
  EXPECT_TRUE(qApp->findChildren<QTranslator*>().isEmpty());
}

TEST_F(QtTranslations, FallBackToEnglishWhenTheFileIsMissing) {
  // German goes in first so the last button check can tell a fall back to English from simply
  // keeping the former language.
  ASSERT_TRUE(InstallQtTranslations(*qApp, "de").has_value());
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  // The empty directory makes the Persian file impossible to find, while "fa" itself remains a
  // supported code.
  const auto status = InstallQtTranslations(*qApp, "fa", empty.path());
  ASSERT_FALSE(status.has_value());
  EXPECT_NE(status.error().Message().find("qtbase_fa.qm"), std::string::npos) << status.error().Message();
  EXPECT_EQ(messageBoxButtons().cancel, "Cancel");

  const auto unknown = InstallQtTranslations(*qApp, "xx");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().Message().find("unsupported language"), std::string::npos);
}

}  // namespace
}  // namespace korvane::i18nqt
