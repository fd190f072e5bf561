// GLib's headers first: Qt's "signals" keyword would break them.
#include "fixture.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <fstream>

#include "gui/custom/button.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/pages_auth/login_page.hpp"
#include "gui/pages_auth/signup_page.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "support/log_capture.hpp"
#include "support/raw_server.hpp"

// GLib and GIO keep a few bytes of their bus set-up for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgio-2.0.so\nleak:libglib-2.0.so\n"; }

namespace korvane::client {
namespace {

using namespace std::chrono_literals;
using shell::Page;
using testing::answer;
using testing::pumpFor;
using testing::pumpUntil;

// Drives the whole client window in process through sign-in, sign-up, start-up from a stored
// session, refused profile requests and language changes. A body handed to run() executes inside
// the window's own event loop, so it waits with pumpUntil or pumpFor, which keep events flowing,
// and the loop quits when the body returns. Faults set on service_ for the profile path decide
// what the client is told. Results are read both from the widgets and from the token and cache in
// the store, and Saver().Flush() has to come before a store check that follows a change made in
// the running window.
constexpr const char* kProfile = "/api/v1/profile";

// Records every page that was ever shown on screen.
class ShownPages : public QObject {
 public:
  // Filtering on the application object sees events for every widget, so this must be constructed
  // before the client to catch the very first show.
  ShownPages() { qApp->installEventFilter(this); }
  ~ShownPages() override { qApp->removeEventFilter(this); }
  bool Saw(const QString& name) const { return seen_.contains(name); }

 protected:
  // Pages are told apart by object name, so widgets without one are skipped. Returning false lets
  // the event go on to its receiver.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !watched->objectName().isEmpty())
      seen_.insert(watched->objectName());
    return false;
  }

 private:
  // Names stay in the set after a page is hidden, so a page that flashed up for one frame still
  // counts as shown.
  QSet<QString> seen_;
};

class ClientFlowTest : public testing::ClientTest {};

TEST_F(ClientFlowTest, ASignInWhoseProfileFailsStillReachesTheDashboardAndLogOutForgetsIt) {
  testsupport::LogCapture log;
  // The fault is set before the window runs, so the profile fetch that follows the sign-in is
  // certain to meet it.
  service_->SetFault(kProfile, answer(500));
  Options o = options();
  // Short enough for the recovery to come within a pumpUntil wait, and for the 700 ms pause at the
  // end to span two periods.
  o.profileRefreshPeriod = 300ms;
  run(std::move(o), [&](Client& c) {
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    EXPECT_TRUE(
        pumpUntil([&] { return c.GUI().Window()->focusWidget() == c.LoginPage()->UsernameEntry(); }, 5s));
    signIn(c);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Main); }));
    EXPECT_EQ(c.Account().Token(), "token-alice");
    // With no profile yet, the dashboard shows the name that was typed; the e-mail address
    // replaces it after the first good refresh.
    EXPECT_EQ(c.MainPage()->AccountName(), "alice");
    EXPECT_TRUE(c.LoginPage()->PasswordEntry()->text().isEmpty());
    // Wait for the failure to be logged before clearing the fault. Otherwise the sign-in's own
    // fetch might succeed and the periodic refresh would go untested.
    ASSERT_TRUE(pumpUntil([&] { return log.Contains("[WARN] login profile fetch failed"); }));
    // The refresh runs anyway and fills the dashboard once the service answers.
    service_->ClearFaults();
    ASSERT_TRUE(pumpUntil([&] { return c.MainPage()->AccountName() == "alice@example.test"; }));
    EXPECT_EQ(c.Selection().View().options.size(), 2u);
    // The tray's server list follows, sorted, with the selected one checked.
    auto trayServers = [&] {
      QStringList labels;
      // The menu is read afresh on each call, so the same lambda serves the list after sign-in and
      // the empty list after log-out.
      for (const auto& entry : c.GUI().TrayIcon().Menu().entries) {
        if (entry.id != shell::kTraySelect) continue;
        for (const auto& server : entry.entries) labels << server.label;
      }
      return labels;
    };
    ASSERT_TRUE(pumpUntil([&] { return trayServers().size() == 2; }));
    EXPECT_EQ(trayServers(), QStringList({"Frankfurt ✓", "Paris"}));
    // Store writes go through the saver, so they are flushed before the token and cache file are
    // looked at.
    ASSERT_TRUE(c.Saver().Flush(10s));
    EXPECT_EQ(storedToken(), "token-alice");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Korvane/session-cache.json"));

    // Text is left on a page that was not submitted, to show that log-out clears the password
    // there as well as on the sign-in page.
    c.SignupPage()->PasswordEntry()->setText("leftover1");
    QTest::mouseClick(c.MainPage()->LogoutButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    EXPECT_TRUE(c.Account().Token().empty());
    EXPECT_TRUE(c.LoginPage()->PasswordEntry()->text().isEmpty());
    EXPECT_TRUE(c.SignupPage()->PasswordEntry()->text().isEmpty());
    EXPECT_TRUE(c.Selection().View().options.empty());
    EXPECT_TRUE(pumpUntil([&] { return trayServers().empty(); }));
    ASSERT_TRUE(c.Saver().Flush(10s));
    EXPECT_EQ(storedToken(), "");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Korvane/session-cache.json"));
    // No more refreshes after log-out.
    const std::size_t asked = requests(kProfile);
    // 700 ms covers two refresh periods of 300 ms, so a timer still running would raise the
    // request count.
    pumpFor(700ms);
    EXPECT_EQ(requests(kProfile), asked);
  });
  // Checked after run() returns, so the lines logged while the loop was quitting are covered too.
  // Neither the token nor the password may appear.
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.find("token-alice"), std::string::npos) << line;
    EXPECT_EQ(line.find("alicepass1"), std::string::npos) << line;
  }
}

TEST_F(ClientFlowTest, ASignUpFromTheSignInPageEndsOnTheDashboard) {
  run(options(), [&](Client& c) {
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    QTest::mouseClick(c.LoginPage()->CreateAccountButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Register); }));
    pages::SignupPage* signup = c.SignupPage();
    signup->UsernameEntry()->setText("newcomer5");
    signup->PasswordEntry()->setText("goodpass1");
    signup->RepeatPasswordEntry()->setText("goodpass1");
    // Return in the last field submits the form, with no click on the sign-up button.
    QTest::keyClick(signup->RepeatPasswordEntry(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Main); }));
    EXPECT_EQ(c.Account().AccountUsername(), "newcomer5");
    // The service makes up this token, so its value can't be predicted; the test asks that it
    // exists and, below, that the same one was stored.
    EXPECT_FALSE(c.Account().Token().empty());
    EXPECT_TRUE(signup->PasswordEntry()->text().isEmpty());
    EXPECT_TRUE(signup->RepeatPasswordEntry()->text().isEmpty());
    ASSERT_TRUE(c.Saver().Flush(10s));
    EXPECT_EQ(storedToken(), c.Account().Token());
  });
}

TEST_F(ClientFlowTest, TheStoredSessionDecidesWhereTheWindowOpens) {
  // The headers promise 200 bytes, but the connection is reset after the first few. The client
  // sees a 401 status without a whole answer, and the last case expects that not to cost the user
  // the token.
  testsupport::RawServer cutOff(
      "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{\"err",
      testsupport::RawServer::Ending::Reset);
  devservice::Fault silent;
  // Longer than the 20 s bound below, so the window has to open without waiting for this answer.
  silent.Delay = 30s;
  // Each row pairs one kind of profile answer with the name shown and whether the token survives.
  // The dashboard opens in all of them: a 403 drops the token yet still shows the cached name,
  // while a 500 or silence keeps both.
  struct Case {
    const char* name;
    std::optional<devservice::Fault> fault;
    std::string backend;  // empty: the development service
    std::string accountName;
    bool tokenKept;
  } cases[] = {
      {"valid token", std::nullopt, "", "alice@example.test", true},
      {"403", answer(403), "", "Cached Alice", false},
      {"500", answer(500), "", "Cached Alice", true},
      {"no answer", silent, "", "Cached Alice", true},
      {"401 cut off", std::nullopt, cutOff.URL(), "Cached Alice", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored again for each case, because the 403 case removes the token and a good profile may
    // change what was cached.
    storeSession("token-alice");
    service_->ClearFaults();
    if (c.fault) service_->SetFault(kProfile, *c.fault);
    ShownPages shown;
    // Taken before the client is built, so the time checked in the body includes construction and
    // start-up.
    const auto began = std::chrono::steady_clock::now();
    run(options(c.backend), [&](Client& client) {
      EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);  // anti-hang; the limit is 8 s
      EXPECT_TRUE(onPage(client, Page::Main));
      EXPECT_EQ(client.MainPage()->AccountName().toStdString(), c.accountName);
      EXPECT_FALSE(client.Selection().View().options.empty());
      EXPECT_EQ(client.Account().AccountUsername(), "alice");
    });
    // Stronger than checking the current page: the sign-in page must not have appeared even
    // briefly on the way to the dashboard.
    EXPECT_FALSE(shown.Saw("loginPage"));
    EXPECT_TRUE(shown.Saw("dashboard"));
    EXPECT_EQ(storedToken(), c.tokenKept ? "token-alice" : "");
    // run() builds the new client before its assignment destroys the old one. Resetting here keeps
    // two clients from existing at once and ends this one before the next session is stored.
    client_.reset();
  }
}

// Without a stored session the first frame needs only the sign-in page; the
// other pages follow once it is drawn.
TEST_F(ClientFlowTest, WithoutAStoredSessionTheWindowShowsBeforeTheOtherPagesAreBuilt) {
  // run() is not used here, because the event filter has to go in after the window is made and
  // before it is shown.
  client_ = Client::New(options());
  shell::MainWindow* window = client_->GUI().Window();
  const auto built = [window](Page page) { return window->PageWidget(page) != nullptr; };
  // Empty means that no show event came at all, which is a different failure from a show with too
  // many pages built.
  std::optional<bool> loginOnlyAtShow;
  struct OnShow : QObject {
    std::function<void()> seen;
    bool eventFilter(QObject*, QEvent* event) override {
      // The exchange empties seen before calling the old value, so only the first show is
      // measured; later ones find it empty.
      if (event->type() == QEvent::Show && seen) std::exchange(seen, {})();
      return false;
    }
  } onShow;
  onShow.seen = [&] {
    loginOnlyAtShow =
        built(Page::Login) && !built(Page::Main) && !built(Page::Register) && !built(Page::Pricing);
  };
  window->installEventFilter(&onShow);
  bool restBuilt = false;
  // Queued before Run(), so it fires once the loop turns. Quit() is called whether or not the
  // pages were built, so a failure ends the test instead of hanging it.
  QTimer::singleShot(0, [&] {
    restBuilt = pumpUntil([&] { return built(Page::Main) && built(Page::Register) && built(Page::Pricing); });
    client_->GUI().Quit();
  });
  client_->Run();
  window->removeEventFilter(&onShow);
  ASSERT_TRUE(loginOnlyAtShow.has_value());
  EXPECT_TRUE(*loginOnlyAtShow);
  EXPECT_TRUE(restBuilt);
}

TEST_F(ClientFlowTest, ProfileRefusalsShowTheirDialogs) {
  testsupport::LogCapture log;
  storeSession("token-alice");
  Options o = options();
  o.profileRefreshPeriod = 200ms;
  run(std::move(o), [&](Client& c) {
    ASSERT_TRUE(onPage(c, Page::Main));
    const QString unauthorized = QString::fromStdString(i18n::Tr("ui.profile.error.unauthorized"));
    auto count = [&](const QString& text) {
      int n = 0;
      // Only visible boxes count. Nothing here closes them, so the first dialog is still up when
      // the second run of 404 answers brings the count to 2.
      for (QMessageBox* box : dialogs(c)) n += box->text() == text && box->isVisible() ? 1 : 0;
      return n;
    };
    // A run of 404 answers shows its dialog once; a success ends the run.
    service_->SetFault(kProfile, answer(404));
    const std::size_t before = requests(kProfile);
    // Three further requests at 200 ms apart make a real run of refusals; the short pump after it
    // lets the last answer be handled before counting.
    ASSERT_TRUE(pumpUntil([&] { return requests(kProfile) >= before + 3; }));
    pumpFor(100ms);
    EXPECT_EQ(count(unauthorized), 1);
    // The success must have been taken before the next 404 goes out.
    const std::size_t refreshed = log.Count("profile refreshed:");
    service_->ClearFaults();
    ASSERT_TRUE(pumpUntil([&] { return log.Count("profile refreshed:") > refreshed; }));
    service_->SetFault(kProfile, answer(404));
    ASSERT_TRUE(pumpUntil([&] { return count(unauthorized) == 2; }));

    // 401 ends the session on the sign-in page.
    service_->SetFault(kProfile, answer(401));
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    EXPECT_EQ(count(QString::fromStdString(i18n::Tr("ui.profile.error.session_expired"))), 1);
    EXPECT_TRUE(c.Account().Token().empty());
    ASSERT_TRUE(c.Saver().Flush(10s));
    EXPECT_EQ(storedToken(), "");
  });
}

// Compares the widget's left edge with the middle of its window: in a window 400 wide, x = 340
// gives true and x = 16 gives false. Callers expect true just for right-to-left languages.
bool onTrailingSide(QWidget* widget) {
  QWidget* window = widget->window();
  return widget->mapTo(window, QPoint(0, 0)).x() > window->width() / 2;
}

// Switches the window to the page itself and leaves it there, so callers that need another page
// must show it again.
void saveScreenshot(Client& c, Page page, const std::string& name) {
  c.GUI().Window()->ShowOnly(page);
  pumpFor(50ms);
  const std::filesystem::path dir = std::filesystem::path(KORVANE_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  const QString file = QString::fromStdString((dir / (name + ".png")).string());
  EXPECT_TRUE(c.GUI().Window()->grab().save(file)) << name;
}

TEST_F(ClientFlowTest, ALanguageChangeRelabelsAndMirrorsEveryPageKeepingWhatWasTyped) {
  run(options(), [&](Client& c) {
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    pages::LoginPage* login = c.LoginPage();
    pages::SignupPage* signup = c.SignupPage();
    // The pointer is kept so that the loop can check that the same entry survives each change,
    // with its text, rather than a rebuilt one.
    QLineEdit* typed = login->UsernameEntry();
    typed->setText("alice");
    signup->UsernameEntry()->setText("newname");
    // Looks the key up at the moment of the call, so the expected text follows the language set
    // last.
    auto tr = [](const char* key) { return QString::fromStdString(i18n::Tr(key)); };
    // A change during a fade waits for the fade's end.
    const QString persianTitle = login->Title()->text();
    ASSERT_TRUE(c.GUI().fadeTo(Page::Register, Page::Login));
    c.setLanguage("en");
    // The label must still hold the old text here, as the fade is running; the new text is
    // expected once Animating() is false.
    EXPECT_EQ(login->Title()->text(), persianTitle);
    ASSERT_TRUE(pumpUntil([&] { return !c.GUI().Window()->Animating(); }));
    EXPECT_EQ(login->Title()->text(), tr("ui.login.title"));
    // Persian and Arabic run right to left, English and Chinese left to right, so each step in
    // this order also flips the layout.
    for (const char* language : {"fa", "en", "ar", "zh"}) {
      SCOPED_TRACE(language);
      c.setLanguage(language);
      ASSERT_EQ(i18n::currentLanguage(), language);
      const bool rtl = i18n::isRightToLeft();
      c.GUI().Window()->ShowOnly(Page::Login);
      pumpFor(30ms);
      EXPECT_EQ(login->Title()->text(), tr("ui.login.title"));
      EXPECT_EQ(login->Hint()->text(), tr("ui.login.clickOnAccountCreation"));
      EXPECT_EQ(login->UsernameEntry()->placeholderText(), tr("ui.login.username.placeholder"));
      EXPECT_EQ(login->PasswordEntry()->placeholderText(), tr("ui.login.password.placeholder"));
      EXPECT_EQ(login->LoginButton()->Text(), tr("ui.login.button"));
      EXPECT_EQ(login->CreateAccountButton()->Text(), tr("ui.login.createAccount"));
      EXPECT_EQ(onTrailingSide(login->LanguageButton()), rtl);
      EXPECT_EQ(login->UsernameEntry(), typed);
      EXPECT_EQ(typed->text(), "alice");
      saveScreenshot(c, Page::Login, std::string("login-") + language);

      c.GUI().Window()->ShowOnly(Page::Register);
      pumpFor(30ms);
      EXPECT_EQ(signup->Title()->text(), tr("ui.signup.title"));
      EXPECT_EQ(signup->RepeatPasswordEntry()->placeholderText(),
                tr("ui.signup.password.repeat.placeholder"));
      EXPECT_EQ(signup->SignupButton()->Text(), tr("ui.signup.button"));
      EXPECT_EQ(signup->BackToLoginButton()->Text(), tr("ui.signup.login"));
      EXPECT_EQ(onTrailingSide(signup->LanguageButton()), rtl);
      EXPECT_EQ(signup->UsernameEntry()->text(), "newname");
      saveScreenshot(c, Page::Register, std::string("signup-") + language);
    }
    EXPECT_EQ(c.Preferences().Language(), "zh");

    // The loop above ended on the sign-up page, and signIn() sends its keys to the sign-in page.
    c.GUI().Window()->ShowOnly(Page::Login);
    signIn(c);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Main) && !c.Selection().View().options.empty(); }));
    for (const char* language : {"fa", "en", "ar", "zh"}) {
      c.setLanguage(language);
      pumpFor(30ms);
      EXPECT_EQ(onTrailingSide(c.MainPage()->LanguageButton()), i18n::isRightToLeft())
          << language << " x=" << c.MainPage()->LanguageButton()->x() << " w=" << c.MainPage()->width();
      EXPECT_EQ(c.MainPage()->ServerSelector()->placeholderText(), tr("ui.select.placeholder"));
      saveScreenshot(c, Page::Main, std::string("dashboard-") + language);
    }
  });
}

TEST_F(ClientFlowTest, AStoredLanguageOutsideTheSixStartsInPersian) {
  std::filesystem::create_directories(dir_ / "prefs");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // client reads it. The directory is made first because a file stream won't create it.
  std::ofstream(dir_ / "prefs/preferences.ini") << "[General]\nui.language=it\n";
  (void)i18n::setCurrentLanguage("en");
  // SetUp had already chosen Persian, so the language was moved to English first; "fa" here can
  // only come from the start-up itself.
  run(options(), [&](Client&) { EXPECT_EQ(i18n::currentLanguage(), "fa"); });
}

}  // namespace
}  // namespace korvane::client
