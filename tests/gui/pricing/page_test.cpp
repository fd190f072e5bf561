/*
 * Exercises the pricing page's logic without creating a widget. The first tests move a hand-set
 * clock to see when beginRefresh asks for a fetch and which plans and status it gives meanwhile.
 * The model tests then feed PageModel a user, an action and a list of plans, and read back its
 * state, selection and controls. The remaining tests cover the gate against parallel payments, the
 * reasons a payment is blocked, the texts and log lines for errors, and the choice between
 * purchase and renewal.
 */
#include <gtest/gtest.h>

#include "api/http_error.hpp"
#include "api/payment.hpp"
#include "gui/pricing/cache.hpp"
#include "gui/pricing/page_model.hpp"
#include "gui/pricing/payment_flow.hpp"
#include "support/i18n_language.hpp"

namespace korvane::pricing {
namespace {

using namespace std::chrono_literals;
using testsupport::LanguageScope;

// Bandwidth defaults to 0 and the plan is active, so an item made from an ID alone passes the
// model's filter. Tests that need a plan dropped pass both other arguments.
api::PricingItem plan(std::string id, std::int64_t bandwidth = 0, bool active = true) {
  return {.ID = std::move(id),
          .Name = "p",
          .Price = "1",
          .Bandwidth = bandwidth,
          .Description = "",
          .IsActive = active};
}

// Opening the page and pressing Retry the way the page does: a fetch runs
// only when beginRefresh says so, and a success is stored.
struct Page {
  base::Clock::time_point now = base::Clock::time_point() + 1h;
  // The cache reads the time through this lambda, so changing now ages the stored list without
  // sleeping. The lambda holds the address of this Page, so a Page must not be copied or moved.
  PricingCache cache{[this] { return now; }};
  int requests = 0;

  void refresh(bool force) {
    auto start = beginRefresh(cache, force);
    if (!start.fetch) return;
    ++requests;
    // The store happens at once and at the current value of now, so a plan's age is counted from
    // the refresh that fetched it.
    cache.Store({plan("a")});
  }
};

TEST(PricingCache, OpeningTwiceWithinTenMinutesMakesOneRequest) {
  Page page;
  page.refresh(false);
  // At 599 s the list is one second inside the 600 s limit, so no request is added. The next step
  // of 2 s crosses it.
  page.now += 599s;
  page.refresh(false);
  EXPECT_EQ(page.requests, 1);
  page.now += 2s;  // 601 s after the load
  page.refresh(false);
  EXPECT_EQ(page.requests, 2);
}

TEST(PricingCache, RetryAlwaysRequestsFromAnEmptyListWithLoading) {
  Page page;
  page.refresh(false);
  // beginRefresh is called directly here, not through Page::refresh, so nothing new is stored. The
  // cache still holds the plan from the first load, which the stale case below needs.
  auto retry = beginRefresh(page.cache, true);
  EXPECT_TRUE(retry.fetch);
  EXPECT_TRUE(retry.plans.empty());
  EXPECT_EQ(retry.statusKey, "ui.pricing.loading");

  // A stale cache is shown while refreshing; no cache at all is loading.
  page.now += 1h;
  auto stale = beginRefresh(page.cache, false);
  EXPECT_TRUE(stale.fetch);
  EXPECT_EQ(stale.plans.size(), 1u);
  EXPECT_EQ(stale.statusKey, "ui.pricing.refreshing");
  PricingCache empty;
  EXPECT_EQ(beginRefresh(empty, false).statusKey, "ui.pricing.loading");
  // An empty stored list is never fresh.
  empty.Store({});
  // The list was stored a moment ago, so its age cannot be the reason for this fetch; its
  // emptiness is.
  EXPECT_TRUE(beginRefresh(empty, false).fetch);
}

TEST(PageModel, APlanThatDisappearsIsDeselectedAndTheButtonDisabled) {
  PageModel m;
  m.SetContext("alice", PaymentAction::Purchase);
  m.SetItems({plan("a"), plan("b")});
  ASSERT_TRUE(m.SelectPlan("b"));
  EXPECT_TRUE(m.Controls(false).actionEnabled);
  EXPECT_FALSE(m.Controls(true).actionEnabled);  // a payment in flight

  // The bandwidth of 5 matters: an inactive plan is filtered out only when its bandwidth is above
  // zero. With the helper's default of 0, "b" would stay in the list and remain selected.
  EXPECT_EQ(m.SetItems({plan("a"), plan("b", 5, false)}), "");
  EXPECT_EQ(m.SelectedPlan(), std::nullopt);
  EXPECT_FALSE(m.Controls(false).actionEnabled);
}

TEST(PageModel, RenewalNotDueShowsTheNoticeAndDisabledRowsAndRenew) {
  PageModel m;
  m.SetContext("alice", PaymentAction::Renew);
  m.SetItems({plan("a")});
  ASSERT_TRUE(m.SelectPlan("a"));
  // The plan was selected while renewing was allowed. Once the action becomes None, even a plan
  // that is still listed can no longer be chosen.
  EXPECT_TRUE(m.SetContext("alice", PaymentAction::None));  // rows to rebuild
  EXPECT_FALSE(m.SelectPlan("a"));

  EXPECT_EQ(m.State(), ViewState::RenewalNotDue);
  const PageControls c = m.Controls(false);
  EXPECT_EQ(c.actionTextKey, "ui.pricing.renew");
  EXPECT_TRUE(c.actionVisible);
  EXPECT_FALSE(c.actionEnabled);
  EXPECT_TRUE(c.noticeVisible);
  EXPECT_TRUE(c.plansCardVisible);
  EXPECT_TRUE(c.rowsDisabled);
  EXPECT_FALSE(c.subtitleVisible);
  // Both the plan and the username are present here, so the action None alone blocks the payment.
  EXPECT_EQ(paymentBlockedKey(true, true, PaymentAction::None), "ui.pricing.renew.unavailable");
}

TEST(PageModel, ViewStatesDecideWhatShows) {
  PageModel m;
  EXPECT_EQ(m.State(), ViewState::NoUser);
  m.SetIdleStatus();
  EXPECT_EQ(m.Status().key, "ui.pricing.payment.no_username");
  EXPECT_FALSE(m.Controls(false).plansCardVisible);

  // The name is stored trimmed, so "  bob " becomes "bob".
  m.SetContext("  bob ", PaymentAction::Purchase);
  EXPECT_EQ(m.Username(), "bob");
  m.SetBusy(true);
  EXPECT_EQ(m.State(), ViewState::Loading);
  EXPECT_TRUE(m.Controls(false).subtitleVisible);
  EXPECT_FALSE(m.Controls(false).plansCardVisible);

  // The model is still busy at this point: an error outranks loading in the state, while the busy
  // flag keeps Retry visible but disabled.
  m.SetPricingError(true);
  EXPECT_EQ(m.State(), ViewState::Error);
  EXPECT_TRUE(m.Controls(false).retryVisible);
  EXPECT_FALSE(m.Controls(false).retryEnabled);  // still loading
  m.SetBusy(false);
  EXPECT_TRUE(m.Controls(false).retryEnabled);

  // Clearing the error gives Ready although no plans were ever set. The empty list shows up in the
  // idle status, not in the state.
  m.SetPricingError(false);
  EXPECT_EQ(m.State(), ViewState::Ready);
  EXPECT_EQ(m.Controls(false).actionTextKey, "ui.pricing.purchase");
  m.SetIdleStatus();
  EXPECT_EQ(m.Status().key, "ui.pricing.empty");  // nothing survived the filter
  m.SetItems({plan("a")});
  m.SetIdleStatus();
  // With a user and at least one plan there is nothing to report, so the idle status equals a
  // default StatusLine.
  EXPECT_EQ(m.Status(), StatusLine{});
}

// A successful TryStart holds the gate until Finish is called. A caller that got true therefore
// has to call Finish on every outcome, or later presses stay refused.
TEST(PaymentGate, ASecondPressWhileARequestRunsDoesNothing) {
  PaymentGate gate;
  ASSERT_TRUE(gate.TryStart());
  EXPECT_FALSE(gate.TryStart());
  EXPECT_TRUE(gate.Started());
  gate.Finish();
  EXPECT_TRUE(gate.TryStart());
}

TEST(PaymentBlocked, NamesWhatIsMissing) {
  EXPECT_EQ(paymentBlockedKey(true, true, PaymentAction::Renew), std::nullopt);
  EXPECT_EQ(paymentBlockedKey(false, true, PaymentAction::Purchase), "ui.pricing.payment.no_plan");
  // The missing username is reported ahead of the action: None with a username gives the renewal
  // text, as the model test above checks.
  EXPECT_EQ(paymentBlockedKey(true, false, PaymentAction::None), "ui.pricing.payment.no_username");
}

// Builds an error the way the mapping expects it, with the PaymentError attached as detail and its
// text as the message. Fields left at 0 or empty do not appear in the expected log lines, such as
// "kind=network category=dns" without a status.
base::Error paymentError(std::string kind, int status = 0, std::string category = "",
                         std::string message = "") {
  api::PaymentError p{
      .Kind = kind, .StatusCode = status, .NetworkCategory = category, .Message = message, .Err = {}};
  return base::Error::WithDetail(p.Text(), p);
}

TEST(PaymentErrors, MapToStatusTextsAndLogLines) {
  // The expected texts are English, so the language is fixed for the whole table.
  LanguageScope en("en");
  struct Case {
    base::Error err;
    std::string_view status;
    std::string_view log;
  };
  // Different failures may share a status text, as response_read and malformed_response do, but
  // their log lines keep them apart. Messages in the log are quoted, with inner quotes escaped.
  // The last rows use plain HTTP errors: the 401 is found through the wrapping of Errorf, and its
  // body "no" is not logged. An error without any known detail is logged as unknown.
  const Case cases[] = {
      {paymentError("http", 409), "The payment service returned HTTP 409.",
       "[payment] request failed kind=http status=409"},
      {paymentError("http", 422, "", "plan \"x\" unknown"),
       "The payment details were rejected by the server.",
       "[payment] request failed kind=http status=422 message=\"plan \\\"x\\\" unknown\""},
      {paymentError("network", 0, "dns"), "Could not resolve the payment service address.",
       "[payment] request failed kind=network category=dns"},
      {paymentError("network", 0, "timeout"), "The payment request timed out. Please retry.",
       "[payment] request failed kind=network category=timeout"},
      {paymentError("network", 0, "tls"), "Could not establish a secure connection to the payment service.",
       "[payment] request failed kind=network category=tls"},
      {paymentError("network", 0, "response_read"), "The payment service returned an invalid response.",
       "[payment] request failed kind=network category=response_read"},
      {paymentError("network", 0, "connection_refused"),
       "Network error while creating the payment link. Please retry.",
       "[payment] request failed kind=network category=connection_refused"},
      {paymentError("malformed_response", 0, "", "bad json"),
       "The payment service returned an invalid response.",
       "[payment] request failed kind=malformed_response message=\"bad json\""},
      {paymentError("request"), "Could not create the payment link. Please retry.",
       "[payment] request failed kind=request"},
      {base::Errorf("create payment: %w", api::MakeHTTPError(401, "no")),
       "Authentication is required. Please log in again.", "[payment] request failed kind=http status=401"},
      {api::MakeHTTPError(502, "bad gateway"), "The payment service returned HTTP 502.",
       "[payment] request failed kind=http status=502"},
      {base::Error("something"), "Could not create the payment link. Please retry.",
       "[payment] request failed kind=unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renderStatus(paymentErrorKey(c.err)), c.status) << c.err.Message();
    EXPECT_EQ(paymentFailureLogLine(c.err), c.log) << c.err.Message();
  }
}

TEST(RenderStatus, IsolatesTheArgumentInRightToLeft) {
  EXPECT_EQ(renderStatus({}), "");
  LanguageScope fa("fa");
  // U+2066 and U+2069 open and close a left-to-right isolate, which keeps the digits 409 in place
  // inside right-to-left text. Only this part is compared, so the translation around it may
  // change.
  EXPECT_NE(renderStatus(paymentHTTPErrorKey(409))
                .find("\u2066"
                      "409\u2069"),
            std::string::npos);
}

TEST(PaymentAction, FollowsTheProfile) {
  const auto now = std::chrono::system_clock::now();
  EXPECT_EQ(paymentActionFor(nullptr, now), PaymentAction::Purchase);
  // ExpiryTime is 0 in both profiles, so only the traffic differs. With TotalGB at 10 GiB, a
  // Traffic.Total of 6 GiB gives Renew and one of 0 gives None. TotalGB is filled on the same
  // scale as Traffic.Total, as 10LL << 30.
  api::ProfileData due{.TotalGB = 10LL << 30,
                       .ExpiryTime = 0,
                       .Enable = true,
                       .Traffic = {.Up = 0, .Down = 0, .Total = 6LL << 30},
                       .Email = "",
                       .SubID = ""};
  EXPECT_EQ(paymentActionFor(&due, now), PaymentAction::Renew);
  api::ProfileData plenty = due;
  plenty.Traffic.Total = 0;
  EXPECT_EQ(paymentActionFor(&plenty, now), PaymentAction::None);
}

}  // namespace
}  // namespace korvane::pricing
