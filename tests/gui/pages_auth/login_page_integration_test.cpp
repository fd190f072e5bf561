/*
 * Drives the login page against the development service on loopback and checks what the user sees,
 * what is sent and what is handed on. A test fills the entries, starts the login and pumps the
 * event loop until the page is no longer busy. It then compares the status key, the button and the
 * number of requests the service recorded. Faults are set on the login path before the request
 * they should affect. Successful answers collect in the fixture, so an empty list proves that no
 * sign-in was reported.
 */
#include "gui/pages_auth/login_page.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "fixture.hpp"
#include "gui/custom/button.hpp"

namespace korvane::pages {
namespace {

using namespace std::chrono_literals;
using testing::pumpFor;
using testing::pumpUntil;

constexpr const char* kLogin = "/api/v1/user/login";

// The page's callback captures the fixture, so a page must not outlive its test; each test holds
// its page in a local unique_ptr.
class LoginPageTest : public testing::PageTest {
 protected:
  std::unique_ptr<LoginPage> makePage(AuthService service) {
    auto page = std::make_unique<LoginPage>(
        std::move(service),
        LoginPage::Actions{.signedIn = [this](const api::LoginResponse& r) { signedIn_.push_back(r); },
                           .createAccount = {},
                           .language = {}},
        QPixmap());
    page->resize(300, 600);
    return page;
  }
  // setText does not emit textEdited, so a test about typing has to send key clicks instead.
  void type(LoginPage& page, const QString& user, const QString& password) {
    page.UsernameEntry()->setText(user);
    page.PasswordEntry()->setText(password);
  }
  // Waits until the page has shown the answer of its request.
  bool settled(LoginPage& page) {
    // The answer arrives through the event loop, so the loop must be pumped. The result is false
    // when the wait runs out, which is why callers assert it.
    return pumpUntil([&] { return !page.Busy(); });
  }
  std::vector<api::LoginResponse> signedIn_;
};

TEST_F(LoginPageTest, AFormThatFailsItsCheckSendsNothing) {
  auto page = makePage(auth());
  // Each row breaks one rule and keeps the other entry acceptable, so the key shows which check
  // fired. For example, "short7c" has 7 characters and is reported as too short.
  struct Case {
    QString user, password;
    std::string key;
  } cases[] = {
      {"", "alicepass1", "ui.login.validation.empty"},
      {"alice", "", "ui.login.validation.empty"},
      {"al", "alicepass1", "ui.login.validation.username"},
      {"ali-ce", "alicepass1", "ui.login.validation.username.alnum"},
      {"alice", "short7c", "ui.login.validation.password.short"},
  };
  for (const auto& c : cases) {
    type(*page, c.user, c.password);
    page->doLogin();
    EXPECT_FALSE(page->Busy());
    EXPECT_EQ(page->Status().Key(), c.key) << c.user.toStdString();
    EXPECT_EQ(page->StatusLabel()->text().toStdString(), i18n::Tr(c.key));
    EXPECT_TRUE(page->LoginButton()->isEnabled());
  }
  // Gives a wrongly sent request time to reach the service; counting at once could read 0 too
  // early.
  pumpFor(200ms);
  EXPECT_EQ(requests(kLogin), 0u);
}

TEST_F(LoginPageTest, ALongPasswordIsFlaggedWhileTypedButStillSent) {
  auto page = makePage(auth());
  page->UsernameEntry()->setText("alice");
  page->PasswordEntry()->setFocus();
  // Real key clicks, because the warning has to appear during typing and before any login attempt.
  // 40 characters are over the limit.
  QTest::keyClicks(page->PasswordEntry(), QString(40, 'a'));
  EXPECT_EQ(page->Status().Key(), "ui.login.validation.password.long");
  page->doLogin();
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(requests(kLogin), 1u);
  EXPECT_EQ(page->Status().Key(), "ui.login.status.unauthorized");  // the service answers 400
}

TEST_F(LoginPageTest, TheAnswersStatusSaysWhatWentWrong) {
  auto page = makePage(auth());
  // 400 means the credentials; any other refusal is a general failure.
  type(*page, "alice", "wrongpass1");
  page->doLogin();
  // Read before the event loop runs again, so the running status and the disabled button must be
  // set by doLogin itself.
  EXPECT_EQ(page->Status().Key(), "ui.login.status.signing");
  EXPECT_EQ(page->Status().Tone(), app::StatusTone::Running);
  EXPECT_FALSE(page->LoginButton()->isEnabled());
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(page->Status().Key(), "ui.login.status.unauthorized");
  EXPECT_EQ(page->Status().Tone(), app::StatusTone::Failed);
  EXPECT_TRUE(page->LoginButton()->isEnabled());

  // The entries still hold the same text, so the second attempt differs only in the service's
  // answer.
  service_->SetFault(kLogin, testing::answer(401, R"({"message":"no"})"));
  page->doLogin();
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(page->Status().Key(), "ui.login.status.error");
  EXPECT_TRUE(signedIn_.empty());
  // A failed login keeps the password so that the user can correct it; only a success empties it.
  EXPECT_EQ(page->PasswordEntry()->text(), "wrongpass1");
}

TEST_F(LoginPageTest, BadAnswersLeaveTheFailureTextAndAnEnabledButton) {
  // The limit of 1.5 s is far below the 20 s delay of the last case, so that case ends in the
  // client's timeout.
  auto page = makePage(auth(1500ms));
  type(*page, "alice", "alicepass1");
  // Covers a body that is not JSON, JSON cut off in the middle, a body one byte over the size
  // limit and no answer in time. All must end in the same general error.
  struct Case {
    const char* name;
    devservice::Fault fault;
  } cases[] = {
      {"html", testing::answer(200, "<html><body>Gateway</body></html>")},
      {"truncated json", testing::answer(200, R"({"success":true,"data":{"token":"t)")},
      {"oversize body", testing::answer(200, std::string(api::kMaxResponseBody + 1, ' '))},
      {"no answer", testing::delayed(20s)},
  };
  for (const auto& c : cases) {
    service_->SetFault(kLogin, c.fault);
    page->doLogin();
    ASSERT_TRUE(settled(*page)) << c.name;
    EXPECT_EQ(page->Status().Key(), "ui.login.status.error") << c.name;
    EXPECT_EQ(page->Status().Tone(), app::StatusTone::Failed) << c.name;
    EXPECT_TRUE(page->LoginButton()->isEnabled()) << c.name;
  }
  EXPECT_TRUE(signedIn_.empty());
}

TEST_F(LoginPageTest, EnterTwiceAndADoubleClickSendOneRequest) {
  auto page = makePage(auth());
  page->show();
  type(*page, "alice", "alicepass1");
  // Keeps the first request open for 400 ms so that the other three inputs, including the taps
  // delivered during the 200 ms pump, meet a busy page.
  service_->SetFault(kLogin, testing::delayed(400ms));
  QTest::keyClick(page->PasswordEntry(), Qt::Key_Return);
  QTest::keyClick(page->UsernameEntry(), Qt::Key_Enter);
  QTest::mouseClick(page->LoginButton(), Qt::LeftButton);
  QTest::mouseClick(page->LoginButton(), Qt::LeftButton);
  pumpFor(200ms);  // the button's tap arrives after its press delay
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(requests(kLogin), 1u);
  ASSERT_EQ(signedIn_.size(), 1u);

  // Once answered the page takes the next click again.
  service_->ClearFaults();
  // The success before this emptied the password entry, so the form has to be filled again.
  type(*page, "alice", "alicepass1");
  QTest::mouseClick(page->LoginButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return signedIn_.size() == 2; }));
  EXPECT_EQ(requests(kLogin), 2u);
}

TEST_F(LoginPageTest, ASuccessHandsOnTheTokenAndEmptiesThePassword) {
  auto page = makePage(auth());
  type(*page, "Alice", "alicepass1");  // the request lower-cases the name
  page->doLogin();
  ASSERT_TRUE(settled(*page));
  ASSERT_EQ(signedIn_.size(), 1u);
  EXPECT_EQ(signedIn_[0].Data.Token, "token-alice");
  EXPECT_TRUE(page->PasswordEntry()->text().isEmpty());
  // The lower-casing affects the request alone; the entry keeps the name as typed.
  EXPECT_EQ(page->UsernameEntry()->text(), "Alice");
  EXPECT_TRUE(page->StatusLabel()->text().isEmpty());
  EXPECT_TRUE(page->LoginButton()->isEnabled());
}

TEST_F(LoginPageTest, AnAnswerAfterThePageIsGoneIsDropped) {
  auto page = makePage(auth());
  type(*page, "alice", "alicepass1");
  // The delay makes sure that the page is destroyed while its request is still running.
  service_->SetFault(kLogin, testing::delayed(300ms));
  page->doLogin();
  page.reset();
  // The task ends first; the extra pumping after it lets a callback that was already queued
  // arrive, so the empty list is a real result.
  ASSERT_TRUE(pumpUntil([&] { return tasks_->Running() == 0; }));
  pumpFor(100ms);
  EXPECT_TRUE(signedIn_.empty());
}

TEST_F(LoginPageTest, FocusStartsInTheUserNameAndTabMovesToThePassword) {
  auto page = makePage(auth());
  page->show();
  page->activateWindow();
  // The window system activates a window asynchronously, and a widget has focus only in an active
  // window, so this has to be awaited.
  ASSERT_TRUE(pumpUntil([&] { return page->UsernameEntry()->hasFocus(); }, 5s));
  QTest::keyClick(page->UsernameEntry(), Qt::Key_Tab);
  EXPECT_TRUE(page->PasswordEntry()->hasFocus());
}

}  // namespace
}  // namespace korvane::pages
