// The dashboard as the connection flow's observer: the power button, the
// status line, the controls row, the DNS settings and the side panel.
#include <chrono>
#include <string>
#include <vector>

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/custom/font_label.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/toggle_pill.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "gui/pages_dashboard/ring_button.hpp"
#include "gui/status_panel/status_panel.hpp"
#include "gui/traffic_panel/traffic_panel.hpp"
#include "support/i18n_language.hpp"

namespace korvane::pages {
namespace {

using app::ConnState;
using engine::Mode;

// Handling one event can post another, such as a layout request after a resize, so the queue is
// run three times and not once.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A visible dashboard at its closed size of 300 x 600, with helpers that act as the user. The
// constructor settles the layout, so positions can be read right away.
struct Shown {
  explicit Shown(std::string_view language = "en") : lang(language) {
    page.resize(300, 600);
    page.show();
    settle();
  }
  // Widgets sit in different parents, so positions are mapped to the page before they are
  // compared.
  int left(const QWidget* widget) const { return widget->mapTo(&page, QPoint(0, 0)).x(); }
  QRect rectOf(const QWidget* widget) const { return {widget->mapTo(&page, QPoint(0, 0)), widget->size()}; }
  void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
  // The user types over the entry's text, key by key.
  void type(const QString& text) {
    // Each key is an edit of its own, so a half-typed list is checked too, and a valid beginning
    // may already be stored.
    QLineEdit* entry = page.DNSEntry();
    entry->selectAll();
    QTest::keyClicks(entry, text);
  }
  // The user pastes over the entry's text: one edit.
  void paste(const QString& text) {
    QLineEdit* entry = page.DNSEntry();
    // insert replaces the selection in one step, so no partly typed text is ever seen.
    entry->selectAll();
    entry->insert(text);
  }

  // The order of these members matters: the language must be set before the page is built with its
  // texts, and it is restored only after the page is gone.
  testsupport::LanguageScope lang;
  std::shared_ptr<app::ServerSelection> selection = std::make_shared<app::ServerSelection>();
  Dashboard page{selection};
};

TEST(DashboardConnection, StatesDriveTheButtonStatusAndLocks) {
  struct Step {
    ConnState state;
    RingButton::Look look;
    const char* status;
    int alpha;
    bool controlsEnabled;
  };
  // The steps run on one page in this order. The last one returns to Idle with alpha 220, while a
  // page that has never connected shows its status at 255.
  const std::vector<Step> steps{
      {ConnState::Connecting, RingButton::Look::Busy, "Status: Connecting", 220, false},
      {ConnState::Connected, RingButton::Look::Connected, "Status: Connected", 220, false},
      {ConnState::Disconnecting, RingButton::Look::Busy, "Status: Disconnecting", 220, false},
      {ConnState::Idle, RingButton::Look::Idle, "Status: Inactive", 220, true},
  };
  Shown shown;
  Dashboard& page = shown.page;
  EXPECT_EQ(page.StatusLabel()->Text(), "Status: Inactive");
  EXPECT_EQ(page.StatusLabel()->TextObj().color, QColor(230, 232, 236, 255)) << "opaque before a connection";
  EXPECT_EQ(page.PowerButton()->CurrentLook(), RingButton::Look::Idle);
  EXPECT_FALSE(page.PowerButton()->Locked());

  for (const Step& step : steps) {
    SCOPED_TRACE(page.StatusLabel()->Text().toStdString() + " -> " + step.status);
    // As the flow does it: the state moves in the selection, then the post.
    shown.selection->SetState(step.state);
    page.OnState(step.state);
    EXPECT_EQ(page.PowerButton()->CurrentLook(), step.look);
    // Busy stands for both connecting and disconnecting, and in both the button animates and takes
    // no taps.
    EXPECT_EQ(page.PowerButton()->BusyAnimating(), step.look == RingButton::Look::Busy);
    EXPECT_EQ(page.PowerButton()->Locked(), step.look == RingButton::Look::Busy);
    EXPECT_EQ(page.StatusLabel()->Text(), step.status);
    EXPECT_EQ(page.StatusLabel()->TextObj().color.alpha(), step.alpha);
    // Only Idle frees the controls. Connected has an unlocked power button but still locks the
    // server, mode and DNS controls.
    EXPECT_EQ(page.ServerSelector()->isEnabled(), step.controlsEnabled);
    EXPECT_EQ(page.ModeButton()->isEnabled(), step.controlsEnabled);
    EXPECT_EQ(page.AppVPNButton()->isEnabled(), step.controlsEnabled);
    EXPECT_EQ(page.DNSAutoSwitch()->IsDisabled(), !step.controlsEnabled);
    EXPECT_EQ(page.DNSFallbackSwitch()->IsDisabled(), !step.controlsEnabled);
  }
  EXPECT_EQ(page.PowerButton()->OuterColour(), QColor(60, 65, 70, 255));

  shown.lang.set("fa");
  // The status is rebuilt from the current state, so it appears in the new language without
  // another OnState call.
  page.RetranslateUi();
  EXPECT_EQ(page.StatusLabel()->Text().toStdString(), i18n::Tr("ui.status.inactive"));
}

TEST(DashboardConnection, PowerTapLocksUntilTheActionReports) {
  Shown shown;
  Dashboard& page = shown.page;
  QSignalSpy pressed(&page, &Dashboard::powerPressed);
  QSignalSpy dialogs(&page, &Dashboard::dialogRequested);
  RingButton* button = page.PowerButton();

  // Nothing is connected to powerPressed except the spy, so the lock stays until the test itself
  // reports a result.
  shown.click(button);
  ASSERT_EQ(pressed.size(), 1);
  EXPECT_TRUE(button->Locked());
  EXPECT_TRUE(button->Pulsing());
  shown.click(button);
  EXPECT_EQ(pressed.size(), 1) << "a tap while locked does nothing";

  // The connect was refused with a dialog (no server): re-emitted, unlocked.
  page.OnDialog({connflow::Dialog::Kind::Info, "Korvane", "Select a server"});
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_EQ(dialogs.at(0).at(0).value<connflow::Dialog>().text, "Select a server");
  EXPECT_FALSE(button->Locked());

  // A connect that runs: locked through connecting, taps again when connected.
  shown.click(button);
  ASSERT_EQ(pressed.size(), 2);
  // From here the state holds the lock and no longer the tap, so the finished action below must
  // not release it.
  page.OnState(ConnState::Connecting);
  page.PowerActionFinished();  // a done that overtakes nothing keeps the lock
  EXPECT_TRUE(button->Locked());
  shown.click(button);
  EXPECT_EQ(pressed.size(), 2);
  page.OnState(ConnState::Connected);
  EXPECT_FALSE(button->Locked());
  EXPECT_TRUE(button->Active());
  EXPECT_EQ(button->OuterColour(), QColor(44, 230, 111, 255));
  // This tap locks the button again although the state stays Connected; the report below is what
  // frees it.
  shown.click(button);
  EXPECT_EQ(pressed.size(), 3) << "connected: the tap asks for the disconnect";

  // A refusal without any state change unlocks on its report.
  page.PowerActionFinished();
  EXPECT_FALSE(button->Locked());
}

// A screen reader finds a push button named by the status, and pressing it
// through its action is a tap (none while locked).
TEST(RingButton, AssistiveToolsSeeAButtonThatPresses) {
  Shown shown;
  Dashboard& page = shown.page;
  QSignalSpy pressed(&page, &Dashboard::powerPressed);
  // Qt keeps and owns the interface, so it must not be deleted here.
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(page.PowerButton());
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Button);
  EXPECT_EQ(iface->text(QAccessible::Name), "Status: Inactive");
  QAccessibleActionInterface* action = iface->actionInterface();
  ASSERT_NE(action, nullptr);
  ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // Runs the press the way a screen reader would, without a mouse event, and must emit the same
  // signal as a tap.
  action->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed.size(), 1);
  EXPECT_TRUE(iface->state().disabled) << "locked while the action runs";
  EXPECT_FALSE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // Calling the action although it is no longer listed must still do nothing; hiding its name
  // alone would not stop a tool that kept it.
  action->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed.size(), 1);
}

TEST(RingButton, SizesAndPulse) {
  RingButton button;
  EXPECT_EQ(button.minimumSizeHint(), QSize(200, 200));
  button.resize(200, 200);
  EXPECT_EQ(button.Geometry().outer, QRectF(0, 0, 200, 200));
  // The shorter side, 260, is above the cap, so the ring is 210 wide and centred in the widget at
  // (150, 130). The inner circle is then 172.2 and the icon 37.8 wide.
  button.resize(300, 260);
  const RingGeometry g = button.Geometry();
  EXPECT_EQ(g.outer.size(), QSizeF(210, 210)) << "never above 210 at scale 1";
  EXPECT_EQ(g.outer.center(), QPointF(150, 130));
  EXPECT_NEAR(g.inner.width(), 0.82 * 210, 1e-9);
  EXPECT_NEAR(g.icon.width(), 0.18 * 210, 1e-9);
  EXPECT_EQ(g.icon.center(), g.outer.center());

  // A scale of 0 would leave nothing to draw, and the button reads back 1 instead.
  button.SetScale(0);
  EXPECT_EQ(button.Scale(), 1);
  button.StartPulse();
  double lowest = 1;
  // The macro calls the lambda again and again while it runs the event loop, so lowest gathers the
  // smallest scale seen until the pulse ends.
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        lowest = std::min(lowest, button.Scale());
        return !button.Pulsing();
      }(),
      5000);
  // Samples can miss the exact bottom of the pulse, so the test asks for less than 0.95 and not
  // for 0.92 itself, which is the floor.
  EXPECT_LT(lowest, 0.95);
  EXPECT_GE(lowest, 0.92 - 1e-9);
  EXPECT_EQ(button.Scale(), 1) << "back to its size";
  // The size hint must not follow the scale, or each pulse would move the layout around the
  // button.
  EXPECT_EQ(button.minimumSizeHint(), QSize(200, 200));
}

TEST(DashboardControls, ModeButtonCyclesAndShowsTheAppVPNButtonInItsMode) {
  Shown shown;
  Dashboard& page = shown.page;
  QSignalSpy modes(&page, &Dashboard::modeChanged);
  QSignalSpy appVPN(&page, &Dashboard::appVPNRequested);
  QSignalSpy website(&page, &Dashboard::websiteRequested);
  // Measured in Proxy mode with the App VPN button hidden, as the base for the widths below.
  const int rowWidth = page.ControlsRow()->width();
  EXPECT_EQ(page.Mode(), Mode::Proxy);
  EXPECT_FALSE(page.AppVPNButton()->isVisible());
  EXPECT_EQ(page.ModeButton()->TooltipText(), "Proxy");

  struct Step {
    Mode mode;
    const char* tooltip;
    bool appVPNShown;
  };
  for (const Step& step : {Step{Mode::TUN, "VPN Tunnel", false}, Step{Mode::AppVPN, "Split Tunnel", true},
                           Step{Mode::Proxy, "Proxy", false}}) {
    SCOPED_TRACE(step.tooltip);
    shown.click(page.ModeButton());
    // Showing or hiding a button changes the row only after a layout pass, so the width is read
    // after this.
    settle();
    EXPECT_EQ(page.Mode(), step.mode);
    ASSERT_FALSE(modes.isEmpty());
    // Taking the signal out empties the spy, so each step sees its own change and the final check
    // can expect none.
    EXPECT_EQ(modes.takeFirst().at(0).value<Mode>(), step.mode);
    EXPECT_EQ(page.ModeButton()->TooltipText(), step.tooltip);
    EXPECT_EQ(page.AppVPNButton()->isVisible(), step.appVPNShown);
    // The extra width is one 44-pixel button and a 12-pixel gap, 56 in all; it has to go away
    // again when the mode moves on.
    EXPECT_EQ(page.ControlsRow()->width(), rowWidth + (step.appVPNShown ? 44 + 12 : 0));
    if (step.appVPNShown) {
      shown.click(page.AppVPNButton());
      EXPECT_EQ(appVPN.size(), 1);
    }
  }
  shown.click(page.WebsiteButton());
  EXPECT_EQ(website.size(), 1);

  // Locked while a connection runs.
  page.OnState(ConnState::Connected);
  // The click lands on a disabled button, so neither the mode nor the signal may change.
  shown.click(page.ModeButton());
  EXPECT_EQ(page.Mode(), Mode::Proxy);
  EXPECT_TRUE(modes.isEmpty());
}

TEST(DashboardDNS, SwitchEntryAndValidation) {
  Shown shown;
  Dashboard& page = shown.page;
  QSignalSpy dns(&page, &Dashboard::dnsChanged);
  // Auto is stored together with a custom list. The entry shows the automatic list while the
  // custom one is kept for the switch back.
  page.SetStoredDNS(true, "9.9.9.9, 1.1.1.1");
  EXPECT_TRUE(page.DNSAutoSwitch()->Checked());
  EXPECT_EQ(page.DNSEntry()->text(), "8.8.8.8, 1.1.1.1, 1.0.0.1");
  EXPECT_FALSE(page.DNSEntry()->isEnabled());
  EXPECT_EQ(page.DNSTitle()->Text(), "Auto DNS");

  // Custom: the stored list, editable, and the choice goes out to be stored.
  page.DNSAutoSwitch()->Tapped();
  EXPECT_EQ(page.DNSEntry()->text(), "9.9.9.9, 1.1.1.1");
  EXPECT_TRUE(page.DNSEntry()->isEnabled());
  EXPECT_EQ(page.DNSTitle()->Text(), "Custom DNS");
  // The signal carries the auto flag first and then the custom list, so one signal is enough to
  // store both.
  ASSERT_EQ(dns.size(), 1);
  EXPECT_EQ(dns.at(0).at(0).toBool(), false);
  EXPECT_EQ(dns.takeFirst().at(1).toString(), "9.9.9.9, 1.1.1.1");

  // Typed without spaces: stored canonically, shown as typed.
  shown.type("1.1.1.1,8.8.8.8");
  EXPECT_EQ(page.DNSEntry()->text(), "1.1.1.1,8.8.8.8");
  ASSERT_FALSE(dns.isEmpty());
  EXPECT_EQ(dns.last().at(1).toString(), "1.1.1.1, 8.8.8.8");
  EXPECT_EQ(page.StoredCustomDNS(), "1.1.1.1, 8.8.8.8");
  EXPECT_EQ(page.DNSValidation()->text(), "");
  // Empties the spy so that the check after the invalid lists counts nothing from the typing
  // above.
  dns.clear();

  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c :
       {Case{"2001:4860:4860::8888", "Enter a valid IPv4 DNS address"},
        Case{"1.1.1", "Enter a valid IPv4 DNS address"}, Case{"1.1.1.1,", "Enter a valid IPv4 DNS address"},
        Case{" ", "Enter at least one DNS address"}, Case{"8.8.8.8, 8.8.8.8", "Duplicate DNS address"}}) {
    SCOPED_TRACE(c.text);
    shown.paste(c.text);
    EXPECT_EQ(page.DNSValidation()->text(), c.message);
    EXPECT_TRUE(page.DNSEntry()->property("invalid").toBool());
  }
  EXPECT_TRUE(dns.isEmpty()) << "an invalid list is not stored";
  EXPECT_EQ(page.StoredCustomDNS(), "1.1.1.1, 8.8.8.8");

  // Back to automatic: the automatic list, locked entry, no message.
  page.DNSAutoSwitch()->Tapped();
  EXPECT_EQ(page.DNSEntry()->text(), "8.8.8.8, 1.1.1.1, 1.0.0.1");
  EXPECT_FALSE(page.DNSEntry()->isEnabled());
  EXPECT_EQ(page.DNSValidation()->text(), "");
  ASSERT_EQ(dns.size(), 1);
  EXPECT_EQ(dns.at(0).at(0).toBool(), true);
  // The last pasted text was invalid, so the signal carries the last valid list and not what the
  // entry held.
  EXPECT_EQ(dns.at(0).at(1).toString(), "1.1.1.1, 8.8.8.8");
}

TEST(DashboardDNS, LockedWhileConnectedAndRestoredAfter) {
  Shown shown;
  Dashboard& page = shown.page;
  QSignalSpy dns(&page, &Dashboard::dnsChanged);
  QSignalSpy fallback(&page, &Dashboard::fallbackChanged);
  // Loading stored settings must not emit. Both spies are already listening, and the counts of 1
  // below leave room only for the user's own changes.
  page.SetStoredDNS(false, "1.1.1.1, 8.8.8.8");
  page.SetDNSFallback(true);
  shown.paste("9.9.9.9,1.0.0.1");
  ASSERT_EQ(dns.size(), 1);
  EXPECT_EQ(dns.takeFirst().at(1).toString(), "9.9.9.9, 1.0.0.1");
  // The fallback was loaded as on, so one tap turns it off and the signal carries false.
  page.DNSFallbackSwitch()->Tapped();
  ASSERT_EQ(fallback.size(), 1);
  EXPECT_FALSE(fallback.takeFirst().at(0).toBool());

  for (ConnState state : {ConnState::Connecting, ConnState::Connected}) {
    page.OnState(state);
    EXPECT_TRUE(page.DNSAutoSwitch()->IsDisabled());
    EXPECT_FALSE(page.DNSEntry()->isEnabled());
    EXPECT_TRUE(page.DNSFallbackSwitch()->IsDisabled());
  }
  // Whatever reaches the locked controls is put back and goes nowhere.
  page.DNSAutoSwitch()->SetChecked(true);
  // The switch was on custom, so the change to auto is undone at once.
  EXPECT_FALSE(page.DNSAutoSwitch()->Checked());
  page.DNSEntry()->setText("5.5.5.5");
  // setText does not emit textEdited, so the signal is emitted by hand to look like an edit by the
  // user.
  emit page.DNSEntry()->textEdited("5.5.5.5");
  // What comes back is the text as typed, without a space after the comma, and not the canonical
  // form that was stored.
  EXPECT_EQ(page.DNSEntry()->text(), "9.9.9.9,1.0.0.1");
  EXPECT_TRUE(dns.isEmpty());

  page.OnState(ConnState::Idle);
  EXPECT_FALSE(page.DNSAutoSwitch()->IsDisabled());
  EXPECT_FALSE(page.DNSAutoSwitch()->Checked());
  EXPECT_TRUE(page.DNSEntry()->isEnabled());
  EXPECT_EQ(page.DNSEntry()->text(), "9.9.9.9,1.0.0.1") << "the typed text stays";
  EXPECT_EQ(page.DNSTitle()->Text(), "Custom DNS");
  EXPECT_FALSE(page.DNSFallbackSwitch()->IsDisabled());
  EXPECT_FALSE(page.DNSFallbackSwitch()->Checked());
  // Locking, putting values back and unlocking all change the controls, but none of it is a choice
  // by the user, so nothing may go out to be stored.
  EXPECT_TRUE(dns.isEmpty());
  EXPECT_TRUE(fallback.isEmpty());
}

// The visible widgets of page that lie (partly) outside it; what a scroll
// area holds scrolls, so only the area itself counts.
std::vector<std::string> clippedWidgets(QWidget& page) {
  std::vector<std::string> clipped;
  const QRect bounds = page.rect();
  for (QWidget* widget : page.findChildren<QWidget*>()) {
    // Widgets hidden within the page, such as those of a closed side panel, take no room on screen
    // and are skipped.
    if (!widget->isVisibleTo(&page)) continue;
    bool scrolled = false;
    // Climbs from the parent up to the page. The scroll area itself is not its own parent, so it
    // is still checked unless it lies in another one.
    for (QWidget* up = widget->parentWidget(); up && up != &page; up = up->parentWidget()) {
      scrolled = scrolled || qobject_cast<QScrollArea*>(up) != nullptr;
    }
    if (scrolled) continue;
    const QRect rect(widget->mapTo(&page, QPoint(0, 0)), widget->size());
    // The whole rectangle must fit; a widget that sticks out by one pixel is reported.
    if (!bounds.contains(rect)) {
      // Class and object name go into the list, so a failed comparison with the empty list prints
      // which widgets stick out.
      clipped.push_back(widget->metaObject()->className() + (" " + widget->objectName().toStdString()));
    }
  }
  return clipped;
}

// Open: as wide as the page needs and 600 high, the status list giving up
// height (here with App VPN shown and a DNS message under the entry, the
// tallest the panel gets); closed: 300 x 600 again.
TEST(DashboardSidePanel, OpensAtTheWidthItNeedsWithNothingClipped) {
  for (std::string_view language : {"fa", "en"}) {
    SCOPED_TRACE(std::string(language));
    Shown shown(language);
    Dashboard& page = shown.page;
    // Created without a parent and handed to the page, which deletes it when another panel takes
    // its place, as the end of the loop checks.
    auto* status = new statuspanel::UptimePanel();
    status->SetEntries({{"API", 1, 84.5}, {"Germany", 0, 0}, {"Finland", 1, 12}, {"Netherlands", 2, 402}},
                       std::chrono::system_clock::now());
    page.SetStatusPanel(status);
    page.SetMode(Mode::AppVPN);
    // Custom mode makes the entry editable, which the invalid text typed further down needs in
    // order to show its message.
    page.SetStoredDNS(false, "1.1.1.1");
    QSignalSpy toggled(&page, &Dashboard::sidePanelToggled);
    QSignalSpy sizes(&page, &Dashboard::windowSizeRequested);
    EXPECT_FALSE(page.SidePanel()->isVisible());

    shown.click(page.MoreButton());
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    ASSERT_EQ(sizes.size(), 1);
    // The page only asks for a size. There is no window here to follow the request, so the test
    // resizes the page itself.
    const QSize open(sizes.at(0).at(0).toInt(), sizes.at(0).at(1).toInt());
    page.resize(open);  // as the window does
    settle();
    // The trailing comma makes the list invalid and brings up the message line, the last piece of
    // the tallest layout.
    shown.type("1.1.1.1,");
    settle();
    ASSERT_TRUE(page.DNSValidation()->isVisible());
    EXPECT_TRUE(page.SidePanel()->isVisible());
    EXPECT_EQ(open.height(), 600);
    EXPECT_EQ(open.width(), page.minimumSizeHint().width()) << "no wider than the layout needs";
    // The minimum height is read with the message showing, so even the tallest content has to fit
    // into 600.
    EXPECT_LE(page.minimumSizeHint().height(), 600);
    EXPECT_EQ(page.MainColumn()->width(), 300);
    EXPECT_EQ(page.TrafficBox()->size(), QSize(300, 180));
    EXPECT_EQ(clippedWidgets(page), std::vector<std::string>{});
    auto* list = status->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    // The list may shrink to make room but must not vanish.
    EXPECT_GT(list->height(), 0);
    // A widget squeezed to zero height still lies inside the page and would pass the clipping
    // check, so the heights are tested on their own.
    for (QWidget* widget : std::initializer_list<QWidget*>{page.DNSFallbackSwitch(), page.DNSValidation(),
                                                           page.SubscriptionButton(), status}) {
      EXPECT_GT(widget->height(), 0) << widget->objectName().toStdString();
    }

    // The same button closes the panel, and the second request must name the original size again.
    shown.click(page.MoreButton());
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(QSize(sizes.at(1).at(0).toInt(), sizes.at(1).at(1).toInt()), QSize(300, 600));
    EXPECT_FALSE(toggled.at(1).at(0).toBool());
    EXPECT_FALSE(page.SidePanel()->isVisible());
    page.resize(300, 600);
    settle();
    EXPECT_EQ(clippedWidgets(page), std::vector<std::string>{});

    // A QPointer turns null when its object is destroyed. No events run before the check, so the
    // old panel must be deleted at once and not later.
    QPointer<QWidget> old(status);
    page.SetStatusPanel(new QLabel("new"));
    EXPECT_TRUE(old.isNull());
  }
}

TEST(DashboardSidePanel, StatisticsReachTheTrafficPanel) {
  Shown shown;
  Dashboard& page = shown.page;
  // The totals use steps of 1024: 2048 bytes are 2.0 KB and 1048576 bytes, 1024 times 1024, are
  // 1.00 MB.
  page.OnStats({.Up = 1000, .Down = 0, .UploadTotal = 2048, .DownloadTotal = 1048576});
  EXPECT_EQ(page.TrafficPanel()->UploadTotal()->text(), "2.0 KB");
  EXPECT_EQ(page.TrafficPanel()->DownloadTotal()->text(), "1.00 MB");
  EXPECT_EQ(page.TrafficPanel()->Chart()->Samples().Up().back(), 1000);
  // A reset clears the totals and also leaves 0 as the newest chart sample, so the old speed of
  // 1000 does not stay at the end.
  page.OnStatsReset();
  EXPECT_EQ(page.TrafficPanel()->UploadTotal()->text(), "0 B");
  EXPECT_EQ(page.TrafficPanel()->Chart()->Samples().Up().back(), 0);
}

TEST(DashboardLanguage, ControlsRowTrafficCellsAndDNSRowsMirror) {
  for (std::string_view language : {"fa", "ar", "en", "zh"}) {
    SCOPED_TRACE(std::string(language));
    // Persian and Arabic run right to left. Each comparison below must be true for the other
    // languages and false for these two, so the whole row is reversed.
    const bool rtl = language == "fa" || language == "ar";
    Shown shown(language);
    Dashboard& page = shown.page;
    // App VPN mode shows that button, so all four buttons of the row have a place to compare.
    page.SetMode(Mode::AppVPN);
    page.SetSidePanelOpen(true);
    // Gives the open page the width it asks for, so the positions come from a layout with enough
    // room.
    page.resize(page.WindowSizeFor(true));
    settle();
    EXPECT_EQ(shown.left(page.WebsiteButton()) < shown.left(page.ModeButton()), !rtl);
    EXPECT_EQ(shown.left(page.ModeButton()) < shown.left(page.AppVPNButton()), !rtl);
    EXPECT_EQ(shown.left(page.AppVPNButton()) < shown.left(page.MoreButton()), !rtl);
    const trafficpanel::TrafficPanel* traffic = page.TrafficPanel();
    EXPECT_EQ(shown.left(traffic->UploadCell()) < shown.left(traffic->DownloadCell()), !rtl);
    EXPECT_EQ(shown.left(page.DNSTitle()) < shown.left(page.DNSAutoSwitch()), !rtl);
    // The side panel stays to the right of the main column.
    EXPECT_GE(shown.left(page.SidePanel()), 300);
    EXPECT_EQ(page.WebsiteButton()->size(), QSize(44, 44));
  }
}

}  // namespace
}  // namespace korvane::pages
