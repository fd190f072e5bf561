// The dashboard's ways to the other parts of the window: the subscription
// page, the App VPN window, and the DNS choices kept in the preferences.
#include "fixture.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <fstream>

#include "gui/appvpn_window/appvpn_window.hpp"
#include "gui/custom/button.hpp"
#include "gui/custom/font_label.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/toggle_pill.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "gui/pages_pricing/page.hpp"
#include "gui/status_panel/status_panel.hpp"

namespace korvane::client {
namespace {

using namespace std::chrono_literals;
using shell::Page;
using testing::pumpUntil;

// A fixture whose tests share one path: run starts a client, the helpers sign in and click real
// widgets, and pumpUntil keeps the event loop turning until the window reaches the wanted state.
// Page changes, fades and requests finish later than the click that causes them, so a state that
// takes time is awaited before the plain checks that depend on it.
class DashboardWaysTest : public testing::ClientTest {
 protected:
  // An ASSERT that fails in here returns from this helper only, not from the test, so callers
  // check HasFatalFailure right after it. The function must return void for ASSERT to compile.
  static void signInAndWait(Client& c) {
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    signIn(c);
    // The profile arrives separately from the page change; waiting for both keeps a test from
    // clicking on a half-filled dashboard.
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Main) && c.MainPage()->Profile().has_value(); }));
  }
  // The point is in the widget's own coordinates, so the click lands in its middle wherever the
  // layout has put it.
  static void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
};

TEST_F(DashboardWaysTest, TheSubscriptionButtonShowsThePlansAndBackReturns) {
  run(options(), [&](Client& c) {
    signInAndWait(c);
    if (HasFatalFailure()) return;
    click(c.MainPage()->SubscriptionButton());
    pricingpage::PricingPage* page = c.PricingPage();
    // Page and model are tested in one predicate, because the page can be showing before its plans
    // have been fetched.
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Pricing) && page->Model().Items().size() == 1; }));
    EXPECT_FALSE(c.MainPage()->isVisible());
    auto* back = page->findChild<custom::Button*>(pricingpage::PricingPage::kBackName);
    ASSERT_NE(back, nullptr);
    click(back);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Main); }));
    EXPECT_FALSE(page->isVisible());
  });
}

TEST_F(DashboardWaysTest, ARefusedPricingRetryLogsOutWithThePricingPageHidden) {
  run(options(), [&](Client& c) {
    signInAndWait(c);
    if (HasFatalFailure()) return;
    click(c.MainPage()->SubscriptionButton());
    ASSERT_TRUE(
        pumpUntil([&] { return onPage(c, Page::Pricing) && !c.PricingPage()->Model().Items().empty(); }));
    // Retry while the page is shown.
    service_->SetFault("/api/v1/pricing", testing::answer(401, R"({"message":"expired"})"));
    // The first fetch has already succeeded here, so the 401 can only meet this refresh.
    c.PricingPage()->RefreshPricing(true);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    EXPECT_FALSE(c.PricingPage()->isVisible());
    // Reaching the login page is not enough: the refused token must be dropped as well.
    EXPECT_TRUE(c.Account().Token().empty());
  });
}

// The first fetch's 401 answers while the window still fades to the page.
TEST_F(DashboardWaysTest, ARefusedFirstPricingFetchLogsOutWithThePricingPageHidden) {
  run(options(), [&](Client& c) {
    signInAndWait(c);
    if (HasFatalFailure()) return;
    // Set before the click, so that the very first fetch is the refused one.
    service_->SetFault("/api/v1/pricing", testing::answer(401, R"({"message":"expired"})"));
    click(c.MainPage()->SubscriptionButton());
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    // Exactly one request: a 401 ends the session and is not tried again.
    EXPECT_EQ(requests("/api/v1/pricing"), 1u);
    EXPECT_FALSE(c.PricingPage()->isVisible());
    // The interrupted fade must not bring back the page it was leaving either.
    EXPECT_FALSE(c.MainPage()->isVisible());
    EXPECT_TRUE(c.Account().Token().empty());
  });
}

// Back from the plans the window is as wide as the open panel needs again;
// the next sign-in starts with the panel closed at 300 x 600.
TEST_F(DashboardWaysTest, TheSidePanelKeepsItsSizeAcrossThePlansAndClosesAtTheNextSignIn) {
  run(options(), [&](Client& c) {
    signInAndWait(c);
    if (HasFatalFailure()) return;
    shell::MainWindow* window = c.GUI().Window();
    click(c.MainPage()->MoreButton());
    // The open width is asked from the page instead of being written down here; only the height is
    // fixed, at 600.
    const QSize open = c.MainPage()->WindowSizeFor(true);
    ASSERT_EQ(open.height(), 600);
    // The window grows step by step, so the final size is awaited rather than compared at once.
    ASSERT_TRUE(pumpUntil([&] { return window->size() == open; }, 5s)) << window->width();

    click(c.MainPage()->SubscriptionButton());
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Pricing); }));
    // Compared without waiting: the plans take over the open panel's size as it is.
    EXPECT_EQ(window->size(), open);
    auto* back = c.PricingPage()->findChild<custom::Button*>(pricingpage::PricingPage::kBackName);
    ASSERT_NE(back, nullptr);
    click(back);
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Main) && window->size() == open; }, 5s))
        << window->width() << " x " << window->height();
    EXPECT_TRUE(c.MainPage()->SidePanel()->isVisible());

    // The panel is still open at this point, which is what makes the closed panel after the next
    // sign-in worth checking.
    c.Logout();
    ASSERT_TRUE(pumpUntil([&] { return onPage(c, Page::Login); }));
    signInAndWait(c);
    if (HasFatalFailure()) return;
    // The stored flag and the widget are checked separately, since one could be reset without the
    // other.
    EXPECT_FALSE(c.MainPage()->SidePanelOpen());
    EXPECT_FALSE(c.MainPage()->SidePanel()->isVisible());
    EXPECT_TRUE(pumpUntil([&] { return window->size() == QSize(300, 600); }, 5s));
  });
}

TEST_F(DashboardWaysTest, TheAppVPNButtonOpensOneWindowEachTime) {
  std::filesystem::create_directories(dir_ / "prefs");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the client starts and reads it.
  std::ofstream(dir_ / "prefs/preferences.ini") << "[General]\nappvpn.apps=firefox\n";
  run(options(), [&](Client& c) {
    signInAndWait(c);
    if (HasFatalFailure()) return;
    // Proxy, TUN, App VPN: the button shows in App VPN mode only.
    click(c.MainPage()->ModeButton());
    click(c.MainPage()->ModeButton());
    ASSERT_EQ(c.MainPage()->Mode(), engine::Mode::AppVPN);
    ASSERT_TRUE(pumpUntil([&] { return c.MainPage()->AppVPNButton()->isVisible(); }, 5s));
    // No window exists until the button is first clicked.
    EXPECT_EQ(c.AppVPNWindow(), nullptr);
    click(c.MainPage()->AppVPNButton());
    appvpnwindow::AppVPNWindow* window = c.AppVPNWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(
        pumpUntil([&] { return window->isVisible() && window->Editor()->toPlainText() == "firefox"; }));
    // The opening animation must be over before the hide below starts, so that the two do not
    // overlap.
    ASSERT_TRUE(pumpUntil([&] { return !window->Animating(); }));
    window->hideAppVPNWindowAnimated();
    ASSERT_TRUE(pumpUntil([&] { return !window->isVisible() && !window->Animating(); }));
    click(c.MainPage()->AppVPNButton());
    // The same pointer as before: the hidden window is shown again, not replaced by a second one.
    EXPECT_EQ(c.AppVPNWindow(), window);
    EXPECT_TRUE(pumpUntil([&] { return window->isVisible(); }));
  });
}

// The mode is not kept: every start connects in proxy mode.
TEST_F(DashboardWaysTest, DNSChoicesAreStoredAndShownAtTheNextStartButTheModeIsNot) {
  run(options(), [&](Client& c) {
    signInAndWait(c);
    if (HasFatalFailure()) return;
    click(c.MainPage()->ModeButton());
    ASSERT_EQ(c.MainPage()->Mode(), engine::Mode::TUN);
    c.MainPage()->SetSidePanelOpen(true);
    ASSERT_TRUE(c.MainPage()->DNSAutoSwitch()->Checked());
    // Automatic DNS goes off first, then the address is typed as a user would type it.
    c.MainPage()->DNSAutoSwitch()->SetChecked(false);
    // Selecting everything makes the typed address replace the old text instead of being added to
    // it.
    c.MainPage()->DNSEntry()->selectAll();
    QTest::keyClicks(c.MainPage()->DNSEntry(), "9.9.9.9");
    c.MainPage()->DNSFallbackSwitch()->SetChecked(false);
    // All three values must have reached the preferences before this run ends, or the second run
    // would start without them.
    ASSERT_TRUE(pumpUntil([&] {
      return !c.Preferences().DNSAuto() && c.Preferences().DNSCustomAddress() == "9.9.9.9" &&
             !c.Preferences().TunDNSIranFallback();
    })) << c.Preferences().DNSCustomAddress();
  });
  // There is no sign-in in this run: the stored choices must be on the dashboard's widgets already
  // at the start.
  run(options(), [&](Client& c) {
    ASSERT_TRUE(pumpUntil([&] {
      return !c.MainPage()->StoredDNSAuto() && c.MainPage()->StoredCustomDNS() == "9.9.9.9" &&
             !c.MainPage()->DNSFallbackSwitch()->Checked();
    }));
    EXPECT_FALSE(c.MainPage()->DNSAutoSwitch()->Checked());
    EXPECT_EQ(c.MainPage()->DNSEntry()->text(), "9.9.9.9");
    EXPECT_EQ(c.MainPage()->Mode(), engine::Mode::Proxy);
  });
}

TEST_F(DashboardWaysTest, TheSidePanelListsTheMonitoredServices) {
  service_->SetMetrics(
      "monitor_status{monitor_name=\"Frankfurt\"} 1\nmonitor_response_time{monitor_name=\"Frankfurt\"} 41\n");
  Options o = options();
  // Points the panel at the development service, which serves the one monitor set above:
  // Frankfurt, status 1, response time 41.
  o.settings.StatusMetricsURL = service_->BaseURL();
  run(std::move(o), [&](Client& c) {
    // The cast gives null if the dashboard was built with another kind of panel, and the next line
    // stops the test then.
    auto* panel = dynamic_cast<statuspanel::UptimePanel*>(c.MainPage()->StatusPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->CurrentState() == statuspanel::UptimePanel::State::Listing; }));
    // The language rebuild keeps the panel and its list.
    c.setLanguage("en");
    // The new title text is the sign that the rebuild has happened; checking the pointer earlier
    // would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return panel->Title()->Text() == "Server Status"; }, 5s));
    EXPECT_EQ(c.MainPage()->StatusPanel(), panel);
    EXPECT_EQ(panel->CurrentState(), statuspanel::UptimePanel::State::Listing);
  });
}

}  // namespace
}  // namespace korvane::client
