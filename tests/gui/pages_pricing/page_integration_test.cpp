/*
 * Drives the pricing page against a development service started anew for each fixture test, with
 * the user's name, profile, token, browser and navigation supplied by callbacks over the fixture's
 * own fields. A step usually goes through run(), which performs an action and spins the event loop
 * until background tasks, payment and loading have ended; the assertions then read the widgets and
 * the model. Faults set on the server beforehand shape its answers, and its request log shows what
 * was really asked. The last tests need no server and check measuring and painting of text
 * directly.
 */
#include "gui/pages_pricing/page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <QCoreApplication>
#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTextLayout>

#include "base/tasks.hpp"
#include "devservice/server.hpp"
#include "gui/custom/button.hpp"
#include "gui/custom/card_button.hpp"
#include "gui/custom/fonts.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/pages_pricing/plan_card.hpp"
#include "gui/pages_pricing/rows.hpp"
#include "gui/pages_pricing/shapes.hpp"
#include "gui/pages_pricing/wrapped_text.hpp"
#include "support/i18n_language.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace korvane::pricingpage {
namespace {

namespace fs = std::filesystem;
using pricing::ViewState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::LanguageScope;
using testsupport::LogCapture;
using testsupport::TempDir;

constexpr int kWaitMs = 30000;  // against hangs only
constexpr std::int64_t kGiB = 1LL << 30;

constexpr const char* kSeed = R"({
  "accounts": [{"username": "alice", "password": "secret-1", "token": "tok-alice",
                "totalGiB": 100, "upGiB": 1, "downGiB": 2, "expiresInDays": 30}],
  "plans": [
    {"id": "basic-30", "name": "Basic", "price": "250000", "bandwidth": 53687091200,
     "description": "30 days, every server", "is_active": true},
    {"id": "legacy", "name": "  Unlimited legacy  ", "price": "990000", "bandwidth": 0,
     "description": "Kept for old subscribers", "is_active": false},
    {"id": "retired", "name": "Retired", "price": "100000", "bandwidth": 10737418240,
     "description": "No longer sold", "is_active": false},
    {"id": "mini-7", "name": "Mini", "price": "45000", "bandwidth": 1610612736,
     "description": "7 days", "is_active": true}
  ]
})";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The content is found with dynamic_cast, since the card has no meta-object for qobject_cast. A
// row with other content throws, which GoogleTest reports as a failure of the running test,
// instead of handing out a null reference.
const PlanCard& card(const custom::CardButton* row) {
  const auto* content = dynamic_cast<const PlanCard*>(row->Content());
  if (!content) throw std::runtime_error("a plan row without its card");
  return *content;
}

devservice::Fault answer(int status, std::string body = {}) {
  devservice::Fault f;
  f.Status = status;
  f.Body = std::move(body);
  return f;
}
devservice::Fault delayed(int ms) {
  devservice::Fault f;
  f.Delay = std::chrono::milliseconds(ms);
  return f;
}
devservice::Fault malformed() {
  devservice::Fault f;
  f.Malformed = true;
  return f;
}

// Works backwards from what should be left: with 2 GiB remaining, 98 of the 100 GiB count as used.
// The tests rely on three combinations: 2 GiB with 30 days left makes renewal due, 50 GiB with 30
// days does not, and 50 GiB with 2 days does again.
api::ProfileData profileWithRemaining(std::int64_t remainingBytes, int daysLeft) {
  api::ProfileData p;
  p.TotalGB = 100 * kGiB;
  p.Traffic.Total = p.TotalGB - remainingBytes;
  p.ExpiryTime =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          (std::chrono::system_clock::now() + std::chrono::hours(24 * daysLeft)).time_since_epoch())
          .count();
  return p;
}

// The development service, a signed-in "alice" and the page over it.
class PricingPageTest : public ::testing::Test {
 protected:
  // The temporary directory holds both the seed file and the service's certificates, so the seed
  // must be written before the server starts. A failed start is fatal here, and GoogleTest then
  // skips the test body, which would dereference server_.
  void SetUp() override {
    certs_.Write("seed.json", kSeed);
    devservice::Options o;
    o.CertDir = certs_.Path();
    o.SeedFile = certs_.Path() / "seed.json";
    auto server = devservice::Server::Start(o);
    ASSERT_TRUE(server) << server.error().Message();
    server_ = std::move(*server);
  }

  // The page goes first, while the task group and the fields its callbacks refer to still exist;
  // then the group is closed. Objects released with deleteLater() are destroyed last, because no
  // event loop runs after the test to do it.
  void TearDown() override {
    page_.reset();
    tasks_->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The name and the profile are copied out under the lock, so a task on another thread can ask
  // for them while the test replaces them. MakeClient captures the address and the CA file by
  // value and does not touch the fixture when called. The remaining callbacks change fields
  // without the lock and so belong on the test's own thread.
  Host host() {
    Host h;
    h.Username = [this] {
      std::lock_guard lock(mu_);
      return username_;
    };
    h.Profile = [this] {
      std::lock_guard lock(mu_);
      return profile_;
    };
    h.Token = [] { return base::Result<std::string>("tok-alice"); };
    h.MakeClient = [base = server_->BaseURL(), ca = server_->CAFile().string()] {
      api::Client c{.BaseURL = base};
      c.HTTPClient.CAFile = ca;
      return c;
    };
    h.OpenURL = [this](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
    h.Back = [this] { ++backs_; };
    h.SessionExpired = [this] { ++expired_; };
    return h;
  }

  // Built on first use, so a test can choose the language, the window size or the profile around
  // it. The first call must come after SetUp, because host() reads the server's address.
  PricingPage& page() {
    if (!page_) {
      page_ = std::make_unique<PricingPage>(host(), Options{cache_, tasks_});
      page_->resize(420, 640);
    }
    return *page_;
  }

  // Only stores the value; nothing tells the page. It takes effect when the test next calls Open()
  // or ShowPricingContext().
  void setProfile(std::optional<api::ProfileData> profile) {
    std::lock_guard lock(mu_);
    profile_ = std::move(profile);
  }

  // Runs step, then what it posted and every request it started.
  void run(const std::function<void()>& step) {
    step();
    // A step may only post its work. Without this round the conditions below could already hold
    // before anything had started, and the wait would end at once.
    QCoreApplication::processEvents();
    // A timeout is fatal for this function alone: the calling test goes on and its own assertions
    // run as well.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return tasks_->Running() == 0 && !page().PaymentRunning() &&
                 page().Model().State() != ViewState::Loading;
        },
        kWaitMs));
    // The tasks can be finished while what they posted to the page still waits in the queue.
    QCoreApplication::processEvents();
  }

  // Counts from the server's start and by exact path, whatever the answer was: a 500, a 401 and a
  // success make three.
  std::size_t requests(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server_->Requests()) n += r.Path == path;
    return n;
  }

  // Gives null if no descendant has both this name and this type. The helpers below dereference
  // the result unchecked, so they are for widgets the page is known to have.
  template <class W>
  W* child(const char* name) {
    return page().findChild<W*>(QString::fromLatin1(name));
  }
  // Looked up afresh on each call, because a new plan list or a language switch replaces the row
  // widgets. A pointer kept across such a change dangles.
  std::vector<custom::CardButton*> rows() {
    const auto found = page().findChildren<custom::CardButton*>(QStringLiteral("planRow"));
    return {found.begin(), found.end()};
  }
  std::vector<std::string> rowIDs() {
    std::vector<std::string> ids;
    for (auto* r : rows()) ids.push_back(r->property("planId").toString().toStdString());
    return ids;
  }
  QString status() { return child<QLabel>(PricingPage::kStatusName)->text(); }
  // isHidden() reflects the widget's own hidden state, so it also works in the tests that never
  // show the page, where isVisible() would be false for every widget.
  bool statusShown() { return !child<QLabel>(PricingPage::kStatusName)->isHidden(); }
  custom::Button* action() { return child<custom::Button>(PricingPage::kActionName); }
  custom::Button* retry() { return child<custom::Button>(PricingPage::kRetryName); }
  bool shown(const char* name) { return !child<QWidget>(name)->isHidden(); }

  // Leaves the page shown, which matters to a test that depends on it being hidden, as the
  // handling of a 401 does.
  void screenshot(const std::string& name) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    page().show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page().grab().save(qs((dir / name).string()))) << name;
  }

  TempDir certs_;
  std::unique_ptr<devservice::Server> server_;
  std::shared_ptr<pricing::PricingCache> cache_ = std::make_shared<pricing::PricingCache>();
  // Shared with the page, so that run() can see when the page's background work has ended and
  // TearDown can close the group after the page is gone.
  std::shared_ptr<base::TaskGroup> tasks_ = std::make_shared<base::TaskGroup>();
  std::mutex mu_;
  // The outer spaces make the tests depend on a padded name still counting as a user; a name of
  // spaces alone leads to ViewState::NoUser.
  std::string username_ = " alice ";
  // Empty means no profile, in which case the plans can be bought and the button reads "Purchase"
  // rather than "Renew".
  std::optional<api::ProfileData> profile_;
  std::vector<std::string> opened_;
  int backs_ = 0;
  int expired_ = 0;
  std::unique_ptr<PricingPage> page_;
};

// Counts the windows shown other than the page's own.
class StrayWindows : public QObject {
 public:
  // Installed on the application, the filter sees the events of all widgets in its thread,
  // including ones created later that the test has no pointer to.
  explicit StrayWindows(QWidget* page) : page_(page) { qApp->installEventFilter(this); }
  ~StrayWindows() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A widget shown before it has a parent is a window of its own and would flash up on a real
    // desktop; this is the case counted here. Returning false lets the event continue to its
    // receiver.
    if (event->type() == QEvent::Show && widget && widget->isWindow() && widget != page_) ++count;
    return false;
  }

 private:
  QWidget* page_;
};

TEST_F(PricingPageTest, ListsActivePlansAndPlansWithoutBandwidth) {
  LanguageScope en("en");
  // The argument builds the page before the filter is installed, so the count covers what happens
  // from Open() on.
  StrayWindows stray(&page());
  run([&] { page().Open(); });
  EXPECT_EQ(stray.count, 0) << "a row's label was shown as a window of its own";
  EXPECT_EQ(page().Model().State(), ViewState::Ready);
  EXPECT_THAT(rowIDs(), ElementsAre("basic-30", "legacy", "mini-7"));
  std::vector<QString> titles;
  for (auto* r : rows()) titles.push_back(card(r).Title());
  EXPECT_THAT(titles, ElementsAre("50 GiB", "Unlimited legacy", "1.5 GiB"));
  EXPECT_FALSE(statusShown());
  EXPECT_TRUE(shown(PricingPage::kPlansCardName));
  EXPECT_EQ(action()->Text(), "Purchase");
  EXPECT_FALSE(action()->isEnabled()) << "no plan selected yet";
}

// Opening again within ten minutes is served from the cache; Retry always
// asks, starting from an empty list with "Loading prices...".
TEST_F(PricingPageTest, OpeningTwiceMakesOneRequestAndRetryAlwaysRequests) {
  LanguageScope en("en");
  run([&] { page().Open(); });
  run([&] { page().Open(); });
  EXPECT_EQ(requests("/api/v1/pricing"), 1u);
  EXPECT_THAT(rowIDs(), ElementsAre("basic-30", "legacy", "mini-7"));

  server_->SetFault("/api/v1/pricing", delayed(400));
  // Called without run(), which would wait until loading is over; the 400 ms delay leaves time to
  // look at the loading state.
  page().RefreshPricing(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page().Model().State() == ViewState::Loading; }, kWaitMs));
  EXPECT_EQ(status().toStdString(), i18n::Tr("ui.pricing.loading"));
  EXPECT_TRUE(page().Model().Items().empty());
  EXPECT_FALSE(shown(PricingPage::kPlansCardName));
  // An empty step just waits for the work already under way.
  run([] {});
  EXPECT_EQ(requests("/api/v1/pricing"), 2u);
  EXPECT_EQ(page().Model().State(), ViewState::Ready);
}

// A failed load shows the error and Retry; the cached list waits for the next
// success. A 401 while the page is shown hands over to the login page.
TEST_F(PricingPageTest, FailedLoadShowsRetryAndA401WhileShownEndsTheSession) {
  LanguageScope en("en");
  LogCapture log;
  server_->SetFault("/api/v1/pricing", answer(500, R"({"message":"down"})"));
  run([&] { page().Open(); });
  EXPECT_EQ(page().Model().State(), ViewState::Error);
  EXPECT_EQ(status(), "Failed to load pricing");
  EXPECT_FALSE(retry()->isHidden());
  EXPECT_FALSE(shown(PricingPage::kPlansCardName));
  // Unlike isHidden(), isVisibleTo() also notices a hidden parent between the button and the page,
  // and it does not need the page itself to be on screen.
  EXPECT_FALSE(action()->isVisibleTo(&page()));
  EXPECT_TRUE(log.Contains("[pricing] fetch failed: "));
  EXPECT_EQ(expired_, 0) << "the page is hidden";

  server_->SetFault("/api/v1/pricing", answer(401, R"({"message":"unauthorized"})"));
  // Ending the session depends on the page being shown, so it must be on screen before the 401
  // arrives.
  page().show();
  run([&] { page().RefreshPricing(true); });
  EXPECT_EQ(expired_, 1);

  server_->ClearFaults();
  run([&] { retry()->Tapped(); });
  // A tap may take effect later than run() looks, and run() would then return with the old state.
  // The third request (after the 500 and the 401) proves that the retry really started.
  ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/api/v1/pricing") == 3; }, kWaitMs));
  run([] {});
  EXPECT_EQ(page().Model().State(), ViewState::Ready);
  EXPECT_FALSE(statusShown());
  EXPECT_TRUE(retry()->isHidden());
}

// A plan picked while renewal was due stays picked when the profile says it
// is not due any more, but nothing can be bought until it is due again.
TEST_F(PricingPageTest, RenewalNotDueShowsTheNoticeDisabledRowsAndRenewDisabled) {
  LanguageScope en("en");
  // Renewal is due because of the traffic, with 2 of 100 GiB left, although 30 days remain.
  setProfile(profileWithRemaining(2 * kGiB, 30));
  run([&] { page().Open(); });
  run([&] { page().SelectPlan("basic-30"); });
  ASSERT_TRUE(action()->isEnabled());

  setProfile(profileWithRemaining(50 * kGiB, 30));
  run([&] { page().ShowPricingContext(); });
  EXPECT_EQ(page().Model().State(), ViewState::RenewalNotDue);
  EXPECT_TRUE(shown(PricingPage::kNoticeName));
  EXPECT_FALSE(shown(PricingPage::kSubtitleName));
  ASSERT_EQ(rows().size(), 3u);
  for (auto* r : rows()) {
    EXPECT_FALSE(r->isEnabled());
    // The highlight goes away although the model keeps "basic-30", as checked below; row and model
    // differ here by design of the state.
    EXPECT_FALSE(r->property("selected").toBool());
  }
  EXPECT_EQ(action()->Text(), "Renew");
  EXPECT_FALSE(action()->isHidden());
  EXPECT_FALSE(action()->isEnabled());

  run([&] { page().SelectPlan("mini-7"); });
  EXPECT_EQ(page().Model().SelectedPlanID(), "basic-30");
  // Calls the page directly, past the disabled button, so the page itself has to refuse and send
  // no request.
  run([&] { page().StartPayment(); });
  EXPECT_EQ(status().toStdString(), i18n::Tr("ui.pricing.renew.unavailable"));
  EXPECT_EQ(requests("/api/v1/create-payment"), 0u);

  // Once renewal is due again the same page allows it.
  setProfile(profileWithRemaining(50 * kGiB, 2));
  run([&] { page().ShowPricingContext(); });
  EXPECT_EQ(page().Model().State(), ViewState::Ready);
  for (auto* r : rows()) EXPECT_TRUE(r->isEnabled());
  EXPECT_TRUE(shown(PricingPage::kSubtitleName));
  EXPECT_TRUE(action()->isEnabled());
}

// At the window's width the notice's texts wrap to more lines than at their
// preferred width; the notice grows to hold every line.
TEST_F(PricingPageTest, TheRenewalNoticeHoldsItsWrappedTextAtTheWindowsWidth) {
  LanguageScope scope("en");
  page().resize(300, 600);
  page().show();
  setProfile(profileWithRemaining(50 * kGiB, 30));
  run([&] { page().Open(); });
  for (const char* language : {"en", "fa", "zh"}) {
    SCOPED_TRACE(language);
    scope.set(language);
    page().RetranslateUi();
    run([&] { page().ShowPricingContext(); });
    ASSERT_EQ(page().Model().State(), ViewState::RenewalNotDue);
    QCoreApplication::processEvents();
    for (const char* name : {"pricingNoticeTitle", "pricingNoticeBody"}) {
      SCOPED_TRACE(name);
      auto* label = child<QLabel>(name);
      // Compares with the height the text needs at the label's actual width; the preferred height
      // assumes a wider label and would miss a line that is cut off.
      EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
  }
}

// A row as tall as its texts wrapped at the page's width, in every script,
// and read to a screen reader as title, price and description.
TEST_F(PricingPageTest, PlanRowsGrowToTheirWrappedTextsAndReadTheirPrice) {
  LanguageScope scope("en");
  const std::string longText =
      "Thirty days on every server, with the fastest routes kept for you at the busiest hours of the day";
  // The raw string is split to insert the long text into the first plan. The second plan has no
  // description key at all, so its row must do without that part.
  server_->SetFault("/api/v1/pricing",
                    {.Status = 200,
                     .Body = R"({"success":true,"data":[{"id":"long","name":"Long","price":"250000",
                                 "bandwidth":53687091200,"is_active":true,"description":")" +
                             longText + R"("},{"id":"bare","name":"Bare","price":"45000",
                                 "bandwidth":1610612736,"is_active":true}]})"});
  page().show();
  run([&] { page().Open(); });
  ASSERT_THAT(rowIDs(), ElementsAre("long", "bare"));
  for (const char* language : {"en", "fa", "zh"}) {
    SCOPED_TRACE(language);
    scope.set(language);
    page().RetranslateUi();
    int heights[2] = {};
    for (int i = 0; i < 2; ++i) {
      page().resize(i == 0 ? 300 : 900, 640);
      QCoreApplication::processEvents();
      // Fetched inside the loop because RetranslateUi() has replaced the rows of the previous
      // language.
      custom::CardButton* row = rows().front();
      EXPECT_GE(row->height(), row->heightForWidth(row->width()));
      heights[i] = row->height();
      if (i == 0) screenshot(std::string("pricing-narrow-") + language + ".png");
    }
    EXPECT_GT(heights[0], heights[1]) << "the long description did not wrap on the narrow page";
    // The loop ended at 900 pixels, so both rows are compared at the wide size: heights[1]
    // includes the description's line, and the bare row must be lower than that.
    EXPECT_LT(rows().back()->height(), heights[1]) << "a row without a description kept room for one";

    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(rows().front());
    ASSERT_NE(spoken, nullptr);
    const std::string name = spoken->text(QAccessible::Name).toStdString();
    EXPECT_THAT(name, HasSubstr("50 GiB"));
    EXPECT_THAT(name, HasSubstr("250000"));
    EXPECT_THAT(name, HasSubstr(i18n::Tr("ui.pricing.currency")));
    EXPECT_THAT(name, HasSubstr(longText));
  }
}

// The tapped row selects its plan; the button starts one request, a second
// press meanwhile does nothing, and the validated link is opened once and
// never logged.
TEST_F(PricingPageTest, OnePaymentAtATimeOpensTheValidatedLinkOnce) {
  LanguageScope en("en");
  LogCapture log;
  run([&] { page().Open(); });
  auto* basic = rows().front();
  run([&] { basic->Tapped(); });
  // The selection may arrive after run() has returned, since with nothing loading its conditions
  // hold at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page().Model().SelectedPlanID() == "basic-30"; }, kWaitMs));
  QCoreApplication::processEvents();
  EXPECT_TRUE(rows().front()->property("selected").toBool());
  ASSERT_TRUE(action()->isEnabled());

  // A full second keeps the payment in flight while the disabled button and the status are checked
  // and a second payment is tried.
  server_->SetFault("/api/v1/create-payment", delayed(1000));
  action()->Tapped();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page().PaymentRunning(); }, kWaitMs));
  QCoreApplication::processEvents();
  EXPECT_FALSE(action()->isEnabled());
  EXPECT_EQ(status().toStdString(), i18n::Tr("ui.pricing.payment.creating"));
  // The button is disabled by now, so this direct call tests the page's own guard against a second
  // payment.
  page().StartPayment();
  run([] {});

  EXPECT_EQ(requests("/api/v1/create-payment"), 1u);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_THAT(opened_[0], HasSubstr(server_->BaseURL() + "/pay/ord-"));
  EXPECT_EQ(status(), "Payment link opened in your browser.");
  EXPECT_TRUE(action()->isEnabled());
  // "/pay/" occurs in the payment link but not in the path "/api/v1/create-payment", so logging
  // the request's path would not trip this check.
  for (const auto& line : log.Lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("/pay/")));
}

// Every failure ends in a status line, nothing is opened and the button is
// free again.
TEST_F(PricingPageTest, PaymentFailuresEndInTheirStatusAndOpenNothing) {
  LanguageScope en("en");
  struct Case {
    const char* name;
    devservice::Fault fault;
    const char* text;
    const char* logLine;
  };
  // In the two link cases the service answers 200, so the request itself succeeds and the refusal
  // comes from checking the link: one uses plain http, the other is https but carries a user name
  // and password.
  const Case cases[] = {
      {"409", answer(409, R"({"message":"order exists"})"), "The payment service returned HTTP 409.",
       "[payment] request failed kind=http status=409"},
      {"403", answer(403, R"({"message":"no"})"), "This account is not allowed to create a payment.",
       "[payment] request failed kind=http status=403"},
      {"http link", answer(200, R"({"order_id":"o1","payment_link":"http://127.0.0.1/pay/o1"})"),
       "The payment provider returned an invalid link.", "[payment] provider returned an invalid link"},
      {"credentials in link",
       answer(200, R"({"order_id":"o2","payment_link":"https://u:p@127.0.0.1/pay/o2"})"),
       "The payment provider returned an invalid link.", "[payment] provider returned an invalid link"},
      {"malformed", malformed(), "The payment service returned an invalid response.",
       "[payment] request failed kind=malformed_response"},
  };
  run([&] { page().Open(); });
  // Selected once for all cases. A failure that dropped the selection would make the next case end
  // in "Select a plan first." instead of its own text.
  run([&] { page().SelectPlan("mini-7"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so that the second invalid link can't pass on the log line of
    // the first.
    LogCapture log;
    server_->SetFault("/api/v1/create-payment", c.fault);
    run([&] { page().StartPayment(); });
    EXPECT_EQ(status(), c.text);
    EXPECT_TRUE(log.Contains(c.logLine));
    EXPECT_TRUE(action()->isEnabled());
  }
  EXPECT_TRUE(opened_.empty());
}

// When a refresh no longer brings the selected plan, the selection becomes empty rather than
// moving to a remaining plan, and starting a payment asks for a choice.
TEST_F(PricingPageTest, APlanThatDisappearsIsDeselected) {
  LanguageScope en("en");
  run([&] { page().Open(); });
  run([&] { page().SelectPlan("mini-7"); });
  ASSERT_TRUE(action()->isEnabled());
  server_->SetFault(
      "/api/v1/pricing",
      {.Status = 200, .Body = R"({"success":true,"data":[{"id":"basic-30","name":"Basic","price":"250000",
                                 "bandwidth":53687091200,"is_active":true}]})"});
  run([&] { page().RefreshPricing(true); });
  EXPECT_THAT(rowIDs(), ElementsAre("basic-30"));
  EXPECT_EQ(page().Model().SelectedPlanID(), "");
  EXPECT_FALSE(action()->isEnabled());
  run([&] { page().StartPayment(); });
  EXPECT_EQ(status(), "Select a plan first.");
}

// A new selection or renewal state restyles the rows on show instead of
// building new ones, and the page looks exactly as with rows built anew;
// changed plans still get new rows.
TEST_F(PricingPageTest, SelectionAndRenewalChangesRestyleTheShownRows) {
  LanguageScope scope("en");
  page().show();
  run([&] { page().Open(); });
  // QPointer turns null when its row is destroyed. Raw addresses would not do for this, as a new
  // row can be allocated where an old one was.
  auto kept = [&] {
    std::vector<QPointer<custom::CardButton>> out;
    for (auto* r : rows()) out.emplace_back(r);
    return out;
  };
  auto grabbed = [&] {
    QCoreApplication::processEvents();
    return page().grab().toImage();
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    const char* selectedRow;  // "" for none
    bool enabled;
  };
  // The order matters: the third step shows no selected row while "basic-30" stays chosen in the
  // model, and the fourth expects that choice from the second step to reappear.
  const Step steps[] = {
      {"select", [&] { page().SelectPlan("mini-7"); }, "mini-7", true},
      {"select another", [&] { page().SelectPlan("basic-30"); }, "basic-30", true},
      {"renewal not due",
       [&] {
         setProfile(profileWithRemaining(50 * kGiB, 30));
         page().ShowPricingContext();
       },
       "", false},
      {"renewal due",
       [&] {
         setProfile(profileWithRemaining(50 * kGiB, 2));
         page().ShowPricingContext();
       },
       "basic-30", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Taken again in each step, because the language switch at the end of the previous one
    // replaced the rows.
    const auto before = kept();
    run(step.change);
    for (const auto& row : before) ASSERT_FALSE(row.isNull()) << "a row was built anew";
    for (auto* r : rows()) {
      // No plan has an empty ID, so a selectedRow of "" requires every row to be unselected.
      EXPECT_EQ(r->property("selected").toBool(), r->property("planId").toString() == step.selectedRow);
      EXPECT_EQ(r->isEnabled(), step.enabled);
    }
    const QImage restyled = grabbed();
    // A language switch there and back builds every row anew.
    scope.set("fa");
    page().RetranslateUi();
    scope.set("en");
    page().RetranslateUi();
    for (const auto& row : before) ASSERT_TRUE(row.isNull()) << "the language switch kept a row";
    // Compares pixel by pixel, which is why the language must be back to the one of the first
    // grab.
    EXPECT_TRUE(grabbed() == restyled) << "restyled rows differ from rows built in that state";
  }

  const auto before = kept();
  // The ID is the same and only the price differs, 260000 instead of 250000, so a row reused
  // because its ID matches would show a stale price.
  server_->SetFault(
      "/api/v1/pricing",
      {.Status = 200, .Body = R"({"success":true,"data":[{"id":"basic-30","name":"Basic","price":"260000",
                                 "bandwidth":53687091200,"is_active":true}]})"});
  run([&] { page().RefreshPricing(true); });
  for (const auto& row : before) EXPECT_TRUE(row.isNull()) << "a row of the old list was kept";
  ASSERT_THAT(rowIDs(), ElementsAre("basic-30"));
  EXPECT_THAT(card(rows().front()).Chip().Text().toStdString(), HasSubstr("260000"));
}

// Without a user name nothing can be bought: the plans and the button are
// hidden and the status says why.
TEST_F(PricingPageTest, NoUserNameHidesThePlans) {
  LanguageScope en("en");
  {
    // The lock must be released before run(): the Username callback takes the same mutex, which is
    // not recursive, and would deadlock on this thread.
    std::lock_guard lock(mu_);
    username_ = "   ";
  }
  run([&] { page().Open(); });
  EXPECT_EQ(page().Model().State(), ViewState::NoUser);
  EXPECT_FALSE(shown(PricingPage::kPlansCardName));
  EXPECT_TRUE(action()->isHidden());
  EXPECT_EQ(status().toStdString(), i18n::Tr("ui.pricing.payment.no_username"));
}

// Where the price's number sits against the currency on screen: it must be
// read first, so on the right in Persian and Arabic and on the left otherwise.
bool numberDrawnRightOfCurrency(const PriceChip& chip, const QString& number) {
  // Lays out the chip's own text object in a box wide enough for one line, so the measured order
  // is the one that is painted.
  custom::TextObject t = chip.TextObj();
  t.geom = QRectF(0, 0, 400, 40);
  const auto layout = custom::layoutOf(t);
  const QString text = layout->text();
  const int n = text.indexOf(number);
  const int c = text.indexOf(QString::fromStdString(i18n::Tr("ui.pricing.currency")));
  const QTextLine line = layout->lineAt(0);
  // n and c are positions in the string, which say nothing about the sides on screen. cursorToX()
  // turns them into x coordinates after right-to-left reordering. Both texts must occur in the
  // chip, as indexOf() gives -1 otherwise.
  return line.cursorToX(n) > line.cursorToX(c);
}

// The page in each language and state, switched in place: texts, the back
// button's side and the price chip follow the language.
TEST_F(PricingPageTest, ScreenshotsInEveryStateAndLanguageSwitchedInPlace) {
  LanguageScope scope("en");
  page().show();
  run([&] { page().Open(); });
  for (const char* language : {"fa", "en", "ar", "zh"}) {
    SCOPED_TRACE(language);
    scope.set(language);
    const bool rtl = i18n::isRightToLeft();
    // Clears the profile left by the previous language, which made renewal not due; the page would
    // otherwise never reach the Ready state asserted below.
    setProfile(std::nullopt);
    page().RetranslateUi();
    run([&] { page().ShowPricingContext(); });

    // The delay has to outlast the screenshot, or the picture would show the loaded list.
    server_->SetFault("/api/v1/pricing", delayed(1000));
    page().RefreshPricing(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page().Model().State() == ViewState::Loading; }, kWaitMs));
    screenshot(std::string("pricing-loading-") + language + ".png");
    run([] {});

    run([&] { page().SelectPlan("basic-30"); });
    ASSERT_EQ(page().Model().State(), ViewState::Ready);
    screenshot(std::string("pricing-ready-") + language + ".png");
    auto* back = child<QWidget>(PricingPage::kBackName);
    auto* title = child<QWidget>("pricingTitle");
    // Both positions are converted to the page's coordinates, since the two widgets need not share
    // a parent. The back button belongs on the right of the title only in a right-to-left
    // language.
    EXPECT_EQ(back->mapTo(&page(), QPoint(0, 0)).x() > title->mapTo(&page(), QPoint(0, 0)).x(), rtl);
    EXPECT_EQ(child<QLabel>("pricingNoticeTitle")->text().toStdString(),
              i18n::Tr("ui.pricing.renew.notice.title"));
    // The page's painted parts carry no meta-object of their own.
    EXPECT_EQ(numberDrawnRightOfCurrency(card(rows().front()).Chip(), "250000"), rtl);
    EXPECT_EQ(card(rows().front()).SolidLeft(), rtl);

    setProfile(profileWithRemaining(50 * kGiB, 30));
    run([&] { page().ShowPricingContext(); });
    ASSERT_EQ(page().Model().State(), ViewState::RenewalNotDue);
    screenshot(std::string("pricing-renewal-not-due-") + language + ".png");

    server_->SetFault("/api/v1/pricing", answer(500));
    run([&] { page().RefreshPricing(true); });
    ASSERT_EQ(page().Model().State(), ViewState::Error);
    screenshot(std::string("pricing-error-") + language + ".png");
    server_->ClearFaults();
    // Loads the plans again so that the next language does not start from the error state.
    run([&] { page().RefreshPricing(true); });
  }
}

// Wrapped text: one line while it fits, more lines narrower, a word longer
// than the width broken rather than run past it, nothing for no text.
TEST(WrappedText, HeightFollowsTheWidth) {
  QFont font;
  font.setPixelSize(14);
  const WrappedText empty(QString(), font, Qt::AlignLeft);
  EXPECT_EQ(empty.HeightFor(100), 0);
  EXPECT_EQ(empty.NaturalWidth(), 0);

  const WrappedText words(QStringLiteral("thirty days on every server"), font, Qt::AlignLeft);
  const int oneLine = words.HeightFor(words.NaturalWidth());
  EXPECT_GT(oneLine, 0);
  EXPECT_EQ(words.HeightFor(2000), oneLine);
  // Text that needs one line at its natural width can't fit one line at half of it, so at least
  // two are needed.
  EXPECT_GE(words.HeightFor(words.NaturalWidth() / 2), 2 * oneLine);
  // Asking twice for the same width must give the same height, so measuring may not leave anything
  // behind that changes a later answer.
  EXPECT_EQ(words.HeightFor(words.NaturalWidth() / 2), words.HeightFor(words.NaturalWidth() / 2));

  const WrappedText word(QStringLiteral("unbreakablewordwithoutanyspaces"), font, Qt::AlignLeft);
  // Having no spaces, the word can only get narrower by being broken, and at a third of its width
  // that takes three lines or more.
  EXPECT_GE(word.HeightFor(word.NaturalWidth() / 3), 3 * word.HeightFor(word.NaturalWidth()));

  // Drawn at a width, the ink stays inside it.
  QImage image(word.NaturalWidth(), 200, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setPen(Qt::black);
    // The image is as wide as the unbroken word, so ink that ran past the third would still land
    // in the image and be found by the scan.
    word.Draw(p, QRect(0, 0, word.NaturalWidth() / 3, 200));
  }
  // Stays -1 if no pixel was touched, which keeps an empty drawing from passing the width check.
  int inkRight = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) inkRight = std::max(inkRight, x);
    }
  }
  EXPECT_GE(inkRight, 0) << "nothing drawn";
  // The rectangle ends before column width / 3; that one extra column is allowed for a smoothed
  // glyph edge. With a width of 210, ink may reach column 70 but not 71.
  EXPECT_LT(inkRight, word.NaturalWidth() / 3 + 1);
}

// The chip is as wide as the price it draws, in either direction.
TEST(PriceChip, IsAsWideAsItsDrawnText) {
  LanguageScope scope("en");
  for (const char* language : {"en", "fa"}) {
    SCOPED_TRACE(language);
    scope.set(language);
    const PriceChip chip = buildPricingChip("1250000000", false, PriceChip::FontFrom(custom::FontResource("IRANYEKAN-BOLD")));
    custom::TextObject t = chip.TextObj();
    t.geom = QRectF(0, 0, 1000, 40);
    // The natural width is that of the text itself, not of the 1000-pixel box around it.
    const qreal drawn = custom::layoutOf(t)->lineAt(0).naturalTextWidth();
    EXPECT_GT(drawn, 86 - 16) << "the case needs a price wider than the smallest chip";
    // The chip adds 16 to the text and rounds up: 100.3 drawn gives 117. Below 70 of text the
    // minimum of 86 would decide instead, which the check above rules out.
    EXPECT_EQ(chip.Size().width(), static_cast<int>(std::ceil(drawn + 16)));
  }
}

// The title shrinks to fit a narrow page, never below 15.
TEST(FitTitle, ShrinksToTheWidthDownToFifteen) {
  FitTitle title(QStringLiteral("Subscription Plans and a rather long heading"));
  title.resize(2000, 40);
  // Once shown, the title gets its resize event inside resize() itself. While hidden, Qt would put
  // it off until the next show, and the sizes read below would be old.
  title.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(title.TextSize(), FitTitle::kLargest);
  title.resize(300, 40);
  EXPECT_LT(title.TextSize(), FitTitle::kLargest);
  EXPECT_GE(title.TextSize(), FitTitle::kSmallest);
  title.resize(20, 40);
  EXPECT_EQ(title.TextSize(), FitTitle::kSmallest);
  // With a minimum width of 0 the title never keeps a layout from narrowing the page; the text
  // gives way instead.
  EXPECT_EQ(title.minimumSizeHint().width(), 0);
}

}  // namespace
}  // namespace korvane::pricingpage
