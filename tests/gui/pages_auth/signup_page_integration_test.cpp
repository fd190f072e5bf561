/*
 * Checks the signup page against the development service, and the language menu on its own. The
 * page tests fill three entries and watch the button, which follows the entries while the user
 * edits and the request once one is running. They then pump the event loop until the page is idle
 * and compare the status key with the answer that came back. Successful answers collect in the
 * fixture. The menu test uses no service and reads the menu's actions directly.
 */
#include "gui/pages_auth/signup_page.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "fixture.hpp"
#include "gui/custom/button.hpp"
#include "gui/custom/icon_button.hpp"

namespace korvane::pages {
namespace {

using namespace std::chrono_literals;
using testing::pumpFor;
using testing::pumpUntil;

constexpr const char* kSignup = "/api/v1/user/signup";

// As with any page built on this fixture, the callback captures it, so the page has to be gone
// before the fixture is.
class SignupPageTest : public testing::PageTest {
 protected:
  std::unique_ptr<SignupPage> makePage() {
    auto page = std::make_unique<SignupPage>(
        auth(),
        SignupPage::Actions{.signedUp = [this](const api::SignupResponse& r) { signedUp_.push_back(r); },
                            .backToLogin = {},
                            .language = {}},
        QPixmap());
    page->resize(300, 600);
    return page;
  }
  // The entries are set one after another, so the page passes through mixed states; only the state
  // after the last one counts.
  void type(SignupPage& page, const QString& user, const QString& password, const QString& repeat) {
    page.UsernameEntry()->setText(user);
    page.PasswordEntry()->setText(password);
    page.RepeatPasswordEntry()->setText(repeat);
  }
  std::vector<api::SignupResponse> signedUp_;
};

TEST_F(SignupPageTest, TheButtonIsEnabledOnlyWhileAllThreeEntriesPass) {
  auto page = makePage();
  EXPECT_FALSE(page->SignupButton()->isEnabled());  // nothing typed yet
  // The rows sit on both sides of each limit: names of 3 and 17 characters fail while 4 and 16
  // pass, and a password of 33 is too long. Where the password is at fault, both password entries
  // match, so the repeat check cannot be the cause.
  struct Case {
    QString user, password, repeat;
    bool enabled;
  } cases[] = {
      {"bob", "goodpass1", "goodpass1", false},              // 3 letters: too short
      {"bobb", "goodpass1", "goodpass1", true},              // 4 letters
      {QString(16, 'b'), "goodpass1", "goodpass1", true},    // the longest name
      {QString(17, 'b'), "goodpass1", "goodpass1", false},   // one too many
      {"bob-by", "goodpass1", "goodpass1", false},           // not alphanumeric
      {"bobby", "goodpass1", "goodpass2", false},            // repeat differs
      {"bobby", "good pass1", "good pass1", false},          // password rule
      {"bobby", QString(33, 'p'), QString(33, 'p'), false},  // password too long
  };
  for (const auto& c : cases) {
    type(*page, c.user, c.password, c.repeat);
    EXPECT_EQ(page->SignupButton()->isEnabled(), c.enabled) << c.user.toStdString();
  }
  // Brings back an invalid name so that the two attempts below start from a form that must not be
  // sent.
  type(*page, QString(17, 'b'), "goodpass1", "goodpass1");
  EXPECT_TRUE(page->UsernameEntry()->property("invalid").toBool());
  EXPECT_EQ(page->UsernameEntry()->toolTip().toStdString(), i18n::Tr("ui.signup.validation.username.long"));
  // A direct call and the Return key both go around the disabled button, so the form has to be
  // checked again on submit.
  page->doSignup();
  QTest::keyClick(page->UsernameEntry(), Qt::Key_Return);
  pumpFor(200ms);
  EXPECT_EQ(requests(kSignup), 0u);
}

TEST_F(SignupPageTest, AnExistingNameIsReportedAndTheButtonComesBack) {
  auto page = makePage();
  // The service already has an account with this name, and the form itself is valid, so the
  // refusal comes from the answer.
  type(*page, "alice", "goodpass1", "goodpass1");
  page->doSignup();
  EXPECT_EQ(page->Status().Key(), "ui.signup.status.signing");
  EXPECT_FALSE(page->SignupButton()->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return !page->Busy(); }));
  EXPECT_EQ(page->Status().Key(), "ui.signup.status.exists");
  EXPECT_EQ(page->Status().Tone(), app::StatusTone::Failed);
  EXPECT_TRUE(page->SignupButton()->isEnabled());
  EXPECT_TRUE(signedUp_.empty());

  // The same form is sent again; a plain 400 must lead to a different status than an existing name
  // does.
  service_->SetFault(kSignup, testing::answer(400, "{}"));
  page->doSignup();
  ASSERT_TRUE(pumpUntil([&] { return !page->Busy(); }));
  EXPECT_EQ(page->Status().Key(), "ui.signup.status.unauthorized");
}

TEST_F(SignupPageTest, ANewAccountSignsInAndEmptiesBothPasswords) {
  auto page = makePage();
  type(*page, "newuser7", "goodpass1", "goodpass1");
  QTest::keyClick(page->PasswordEntry(), Qt::Key_Return);
  // No events are pumped between the two key presses, so the second finds the first request still
  // running and must be ignored.
  QTest::keyClick(page->PasswordEntry(), Qt::Key_Return);
  // Waits for both the recorded answer and the idle page, since the checks below read one as well
  // as the other.
  ASSERT_TRUE(pumpUntil([&] { return !signedUp_.empty() && !page->Busy(); }));
  EXPECT_EQ(requests(kSignup), 1u);
  EXPECT_FALSE(signedUp_[0].Data.Token.empty());
  EXPECT_EQ(page->Status().Key(), "ui.signup.status.login.success");
  EXPECT_EQ(page->Status().Tone(), app::StatusTone::Succeeded);
  EXPECT_TRUE(page->PasswordEntry()->text().isEmpty());
  EXPECT_TRUE(page->RepeatPasswordEntry()->text().isEmpty());
}

TEST(LanguageMenuTest, OffersTheSixLanguagesWithACheckOnTheCurrentOne) {
  // A plain TEST has no fixture to set or reset the language, so this one picks Arabic itself and
  // puts "fa" back at the end.
  ASSERT_TRUE(i18n::setCurrentLanguage("ar"));
  std::vector<std::string> chosen;
  QWidget window;
  custom::CustomIconButton* button =
      buildLanguageButton([&](const std::string& code) { chosen.push_back(code); });
  EXPECT_EQ(showLanguageMenu(button, {}), nullptr);  // not on a window yet
  // The window takes ownership of the button and deletes it with itself. The parent is set before
  // show() because a child added to a visible window stays hidden until it is shown.
  button->setParent(&window);
  window.show();
  EXPECT_EQ(button->size(), QSize(32, 32));
  EXPECT_EQ(button->TooltipText().toStdString(), i18n::FormatBidi(i18n::Tr("tooltip.changeLanguage")));

  // The call returns while the menu is open, so its actions can be read and triggered without a
  // user.
  QMenu* menu = showLanguageMenu(button, [&](const std::string& code) { chosen.push_back(code); });
  ASSERT_NE(menu, nullptr);
  QStringList labels, checked;
  for (QAction* action : menu->actions()) {
    labels << action->text();
    if (action->isChecked()) checked << action->text();
  }
  EXPECT_EQ(labels, QStringList({"FA", "AR", "EN", "DE", "RU", "ZH"}));
  EXPECT_EQ(checked, QStringList({"AR"}));
  // Index 2 is EN. Both callbacks append to the same list, so the single "en" also proves that the
  // choice is reported once.
  menu->actions().at(2)->trigger();
  EXPECT_EQ(chosen, std::vector<std::string>({"en"}));
  menu->close();
  (void)i18n::setCurrentLanguage("fa");
}

}  // namespace
}  // namespace korvane::pages
