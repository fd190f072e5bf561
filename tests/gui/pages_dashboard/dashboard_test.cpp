/*
 * Tests a Dashboard page, shown at window size, through its public calls and the widgets it hands
 * out. Most tests build a Shown fixture, feed servers, a profile or a connection state into the
 * page, and then read back the drop-down, the labels, the snapshot and the emitted signals.
 * Selection and connection state live in one app::ServerSelection shared by fixture and page, so a
 * test can also move the state without telling the page. Text and geometry that depend on posted
 * events or layouts are read after settle(). Servers are tracked by id throughout, since names may
 * repeat or change.
 */
#include "gui/pages_dashboard/dashboard.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "assets/assets.hpp"
#include "gui/custom/fancy_label.hpp"
#include "gui/custom/icon_button.hpp"
#include "support/i18n_language.hpp"

namespace korvane::pages {
namespace {

using api::ConfigItem;
using namespace std::chrono_literals;

// Pads the prefix to 64 characters. The prefix must not be longer than that: the subtraction is
// unsigned, so it would wrap to a huge length and the string constructor would throw.
std::string hexID(const std::string& prefix, char fill) {
  return prefix + std::string(64 - prefix.size(), fill);
}

// The link is just the id behind a scheme, enough for tests that look at names and ids. The
// profile response test uses full links instead.
ConfigItem server(std::string name, std::string id) { return ConfigItem{name, "vless://" + id, id}; }

// The four ids differ from their first character on, so their 8-character short forms differ as
// well.
const std::string kA = hexID("", 'a');
const std::string kB = hexID("", 'b');
const std::string kC = hexID("", 'c');
const std::string kD = hexID("", 'd');

// Returns a null pixmap when the asset is not found, so the page can still be built.
QPixmap logo() {
  QPixmap pixmap;
  auto data = assets::GetAsset("img/inAppLogo.png");
  if (data) pixmap.loadFromData(data->data(), static_cast<uint>(data->size()));
  return pixmap;
}

// Lets the labels' posted setters and the layouts run.
void settle() {
  // Several passes, because handling one event can post another, for example a setter that
  // triggers a new layout.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Labels in index order, so comparing the lists checks order as well as content.
QStringList items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// Reads the text the label currently shows, which for a long account name is the shortened form.
QString text(const custom::FancyLabel* label) { return label->TextObj().text; }

// A dashboard the size of the window, shown offscreen.
struct Shown {
  // The language is in force before the page is constructed, because lang is declared ahead of
  // page. Members are destroyed in reverse, so the page goes before the selection and the language
  // scope.
  explicit Shown(std::string_view language = "en") : lang(language) {
    page.resize(300, 600);
    page.show();
    settle();
  }
  QComboBox* selector() const { return page.ServerSelector(); }
  // The box's left edge in the page's coordinates.
  int left(const QWidget* widget) const { return widget->mapTo(&page, QPoint(0, 0)).x(); }

  testsupport::LanguageScope lang;
  std::shared_ptr<app::ServerSelection> selection = std::make_shared<app::ServerSelection>();
  Dashboard page{selection, logo()};
};

// A unique name stands alone and a repeated one gets the first 8 characters of its id. If that
// label is already taken, the whole id is used: ids of 64 c's and of 8 c's plus 56 e's both
// shorten to cccccccc, so the second shows all 64 characters.
TEST(DashboardServers, DropDownLabelsAndPlaceholder) {
  struct Case {
    const char* what;
    std::vector<ConfigItem> servers;
    QStringList labels;
  };
  const std::string sharedPrefix = hexID("cccccccc", 'e');
  const std::vector<Case> cases{
      {"duplicate names get the short id",
       {server("A", kA), server("A", kB), server("B", kC)},
       {"A (aaaaaaaa)", "A (bbbbbbbb)", "B"}},
      {"ids sharing their first 8 characters",
       {server("A", kC), server("A", sharedPrefix)},
       {"A (cccccccc)", QString::fromStdString("A (" + sharedPrefix + ")")}},
      {"a name equal to an earlier generated label",
       {server("A", kA), server("A", kB), server("A (aaaaaaaa)", kD)},
       {"A (aaaaaaaa)", "A (bbbbbbbb)", QString::fromStdString("A (aaaaaaaa) (" + kD + ")")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shown shown;
    EXPECT_EQ(shown.selector()->currentIndex(), -1);
    EXPECT_EQ(shown.selector()->placeholderText(), "Select Connection");
    shown.page.ApplyServers(c.servers, "");
    EXPECT_EQ(items(shown.selector()), c.labels);
    // With an empty id ApplyServers selects nothing, even though the list has entries.
    EXPECT_EQ(shown.selector()->currentIndex(), -1);
    // Passing the last server's id must land on the last row, which shows that the lookup goes by
    // id and not by the repeated name.
    shown.page.ApplyServers(c.servers, c.servers.back().ID);
    EXPECT_EQ(shown.selector()->currentIndex(), c.labels.size() - 1);
  }
}

TEST(DashboardServers, RefreshKeepsTheSelectionByID) {
  Shown shown;
  // Collects emissions over all the refreshes below, so one check can cover both the reordering
  // and the fallback.
  QSignalSpy chosen(&shown.page, &Dashboard::serverChosen);
  shown.page.ApplyServers({server("A", kA), server("B", kB), server("C", kC)}, kB);
  ASSERT_EQ(shown.selector()->currentText(), "B");

  // Reordered, renamed, one more: the same id stays selected.
  shown.page.MergeServers({server("C", kC), server("B renamed", kB), server("D", kD)}, "");
  EXPECT_EQ(items(shown.selector()), QStringList({"C", "B renamed", "D"}));
  EXPECT_EQ(shown.selector()->currentIndex(), 1);
  EXPECT_EQ(shown.page.Selection().CurrentID(), kB);

  // The selected server gone while idle: the first one.
  shown.page.MergeServers({server("D", kD), server("A", kA)}, "");
  EXPECT_EQ(shown.selector()->currentText(), "D");
  EXPECT_TRUE(chosen.isEmpty()) << "a refresh is not the user's choice";

  // After a log-out the first list selects the account's last server.
  shown.page.Clear();
  EXPECT_EQ(shown.selector()->count(), 0);
  EXPECT_EQ(shown.selector()->currentIndex(), -1);
  // The second argument counts here because Clear() left no selection. The next merge passes kA
  // and C still stays, since a current selection that is still listed wins.
  shown.page.MergeServers({server("A", kA), server("C", kC)}, kC);
  EXPECT_EQ(shown.selector()->currentText(), "C");
  shown.page.MergeServers({server("A", kA), server("C", kC)}, kA);
  EXPECT_EQ(shown.selector()->currentText(), "C") << "only the first list after log-out";
}

TEST(DashboardServers, UserChoiceAndTrayChoice) {
  Shown shown;
  QSignalSpy chosen(&shown.page, &Dashboard::serverChosen);
  shown.page.ApplyServers({server("A", kA), server("B", kB)}, kA);

  shown.selector()->setCurrentIndex(1);  // as the user's pick does
  // ASSERT rather than EXPECT, since takeFirst() needs an entry. Taking it also empties the spy
  // for the next count.
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.takeFirst().at(0).toString().toStdString(), kB);
  EXPECT_EQ(shown.page.Selection().CurrentID(), kB);

  // Unlike a refresh, SelectServer() counts as a choice and emits the signal with the new id.
  EXPECT_TRUE(shown.page.SelectServer(kA));
  EXPECT_EQ(shown.selector()->currentText(), "A");
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.takeFirst().at(0).toString().toStdString(), kA);

  // An id that is not in the list is refused: the selection stays and nothing is emitted.
  EXPECT_FALSE(shown.page.SelectServer(kD));
  EXPECT_EQ(shown.selector()->currentText(), "A");
  EXPECT_TRUE(chosen.isEmpty());
}

TEST(DashboardServers, ConnectedServerStaysUntilIdle) {
  Shown shown;
  QSignalSpy chosen(&shown.page, &Dashboard::serverChosen);
  shown.page.ApplyServers({server("A", kA), server("B", kB)}, kB);
  shown.page.SetConnectionState(app::ConnState::Connected);
  EXPECT_FALSE(shown.selector()->isEnabled());

  // A choice that reaches the drop-down anyway is put back.
  shown.selector()->setCurrentIndex(0);
  EXPECT_EQ(shown.selector()->currentText(), "B");
  // kA is in the list, so the refusal comes from the connection state and not from an unknown id.
  EXPECT_FALSE(shown.page.SelectServer(kA));
  EXPECT_TRUE(chosen.isEmpty());

  // The subscription drops the connected server: it stays, selected.
  shown.page.MergeServers({server("A", kA), server("C", kC)}, "");
  // The new list keeps its own order and the retained server is appended: A and C from the
  // subscription, then B.
  EXPECT_EQ(items(shown.selector()), QStringList({"A", "C", "B"}));
  EXPECT_EQ(shown.selector()->currentText(), "B");

  shown.page.SetConnectionState(app::ConnState::Disconnecting);
  EXPECT_FALSE(shown.selector()->isEnabled());
  // Disconnecting still counts as busy, so B is not dropped yet.
  EXPECT_EQ(shown.selector()->count(), 3);

  shown.page.SetConnectionState(app::ConnState::Idle);
  EXPECT_TRUE(shown.selector()->isEnabled());
  // Going idle drops the retained B, and the selection falls to the first remaining server without
  // a signal.
  EXPECT_EQ(items(shown.selector()), QStringList({"A", "C"}));
  EXPECT_EQ(shown.selector()->currentText(), "A");
  EXPECT_TRUE(chosen.isEmpty());
}

TEST(DashboardServers, StateMovedByTheConnectionFlowShowsItsNewestValue) {
  Shown shown;
  shown.page.ApplyServers({server("A", kA), server("B", kB)}, kB);
  // The flow moves the state on its own task and posts the show; the engine
  // ends before the post for "connected" runs.
  shown.selection->SetState(app::ConnState::Connected);
  shown.page.MergeServers({server("A", kA)}, "");
  // The state is already Idle before the page is asked to show anything, so the single
  // ShowConnectionState() must act on the current value and not on the earlier Connected.
  shown.selection->SetState(app::ConnState::Idle);
  shown.page.ShowConnectionState();
  // Showing the state must only read it. Writing an older value back would undo what the flow has
  // set meanwhile.
  EXPECT_EQ(shown.selection->State(), app::ConnState::Idle);
  EXPECT_TRUE(shown.selector()->isEnabled());
  EXPECT_EQ(items(shown.selector()), QStringList({"A"}));
  EXPECT_EQ(shown.selector()->currentText(), "A");

  shown.selection->SetState(app::ConnState::Connecting);
  shown.page.ShowConnectionState();
  EXPECT_FALSE(shown.selector()->isEnabled());
  EXPECT_EQ(shown.selection->State(), app::ConnState::Connecting);
}

TEST(DashboardServers, LongNamesDoNotWidenThePage) {
  Shown shown;
  // 200 wide letters would stretch the page far beyond 300 pixels if the drop-down sized itself to
  // its contents.
  shown.page.ApplyServers({server(std::string(200, 'W'), kA)}, kA);
  shown.page.SetAccountName(QString(80, 'M') + "@example.com");
  settle();
  EXPECT_LE(shown.page.minimumSizeHint().width(), 300);
  EXPECT_LE(shown.page.ServerSelector()->geometry().right(), 300);
  // The account name is elided to its label, and kept whole for the session.
  const QString shownName = text(shown.page.AccountLabel());
  EXPECT_TRUE(shownName.endsWith(QChar(0x2026))) << shownName.toStdString();
  // Measured with the label's own font, so the check holds whichever font is in use.
  EXPECT_LT(QFontMetrics(custom::fontOf(shown.page.AccountLabel()->TextObj())).horizontalAdvance(shownName),
            shown.page.AccountLabel()->width());
  // The snapshot must carry all 92 characters, not the elided text on screen.
  EXPECT_EQ(shown.page.Snapshot().displayName, std::string(80, 'M') + "@example.com");
}

TEST(DashboardProfile, RemainingTrafficAndTime) {
  const auto now = std::chrono::system_clock::now();
  auto ms = [](std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  // The cast comes before the shift so that the products below are 64-bit; 10 GiB does not fit in
  // 32 bits.
  constexpr std::int64_t GiB = std::int64_t{1} << 30;
  struct Case {
    const char* what;
    // Despite its name totalGB is a byte count, like used. expiry is in milliseconds since the
    // system clock's epoch.
    std::int64_t totalGB, used, expiry;
    QString traffic, time;
  };
  // Remaining traffic is total minus used, held at zero: 20 - 7.5 gives 12.5, while 10 - 12 gives
  // 0. Days are rounded down, so 30 hours is 1 day. The extra minute on 72 hours covers the time
  // that passes before the page reads the clock; without it the result could fall to 2 days.
  const std::vector<Case> cases{
      {"no allowance is unlimited", 0, 5 * GiB, ms(now + 72h + 1min), "Unlimited", "3 days"},
      {"used above the allowance", 10 * GiB, 12 * GiB, ms(now + 30h), "0 GiB", "1 day"},
      {"expired yesterday", 20 * GiB, 7 * GiB + GiB / 2, ms(now - 24h), "12.5 GiB", "Expired"},
  };
  // One page serves all the cases, so each profile must fully replace the texts of the one before.
  Shown shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    api::ProfileData profile;
    profile.TotalGB = c.totalGB;
    profile.Traffic.Total = c.used;
    profile.ExpiryTime = c.expiry;
    shown.page.SetProfile(profile);
    settle();
    EXPECT_EQ(text(shown.page.RemainingTrafficLabel()), c.traffic);
    EXPECT_EQ(text(shown.page.RemainingTimeLabel()), c.time);
  }
  // No profile blanks both labels, which differs from a profile without allowance, shown as
  // Unlimited.
  shown.page.SetProfile(std::nullopt);
  settle();
  EXPECT_EQ(text(shown.page.RemainingTrafficLabel()), "");
  EXPECT_EQ(text(shown.page.RemainingTimeLabel()), "");
}

TEST(DashboardProfile, ResponseNamesTheAccountAndMergesItsLinks) {
  Shown shown;
  EXPECT_EQ(text(shown.page.AccountLabel()), "-");
  EXPECT_EQ(shown.page.AccountName(), "");
  EXPECT_EQ(shown.page.Snapshot().displayName, "") << "the placeholder is no name";
  // The part after # becomes the server's name in the drop-down.
  const std::string link1 =
      "vless://0b1c3a3e-0000-4000-8000-000000000001@a.example.test:443?type=tcp&security=tls#Berlin";
  const std::string link2 =
      "vless://0b1c3a3e-0000-4000-8000-000000000001@b.example.test:443?type=tcp&security=tls#Paris";

  api::ProfileResponse response;
  response.Data.Profile.SubID = "sub-7";
  response.Data.Profile.TotalGB = 0;
  response.Data.Links = {link1, link2};
  shown.page.ApplyProfileResponse(response, "");
  settle();
  // With no email set, the SubID serves as the account name.
  EXPECT_EQ(shown.page.AccountName(), "sub-7");
  EXPECT_EQ(text(shown.page.AccountLabel()), "sub-7");
  EXPECT_EQ(items(shown.selector()), QStringList({"Berlin", "Paris"}));
  EXPECT_EQ(shown.selector()->currentIndex(), 0);
  EXPECT_EQ(text(shown.page.RemainingTrafficLabel()), "Unlimited");

  // SubID is still set, so this shows that the email takes precedence.
  response.Data.Profile.Email = "alice@example.com";
  shown.page.ApplyProfileResponse(response, "");
  EXPECT_EQ(shown.page.AccountName(), "alice@example.com");
  response.Data.Profile.Email.clear();
  response.Data.Profile.SubID.clear();
  shown.page.ApplyProfileResponse(response, "");
  EXPECT_EQ(shown.page.AccountName(), "alice@example.com") << "neither name keeps the previous one";

  // The page derives its ids from the links with the same function, so the test can find Paris
  // without knowing the id itself.
  ASSERT_TRUE(shown.page.SelectServer(api::StableConfigID(link2)));
  app::SessionSnapshot snapshot = shown.page.Snapshot();
  EXPECT_EQ(snapshot.displayName, "alice@example.com");
  EXPECT_EQ(snapshot.selectedID, api::StableConfigID(link2));
  EXPECT_EQ(snapshot.selectedName, "Paris");
  // The same two links have been applied three times, yet each appears once and in the response's
  // order.
  EXPECT_EQ(snapshot.links, std::vector<std::string>({link1, link2}));

  shown.page.Clear();
  settle();
  EXPECT_EQ(shown.page.AccountName(), "");
  // After Clear() the label is empty; the dash appears only on a new page.
  EXPECT_EQ(text(shown.page.AccountLabel()), "");
  EXPECT_FALSE(shown.page.Profile());
  EXPECT_EQ(text(shown.page.RemainingTrafficLabel()), "");
  EXPECT_TRUE(shown.page.Snapshot().links.empty());
}

TEST(DashboardButtons, LogoutAndSubscriptionAreForwarded) {
  Shown shown;
  QSignalSpy logout(&shown.page, &Dashboard::logoutRequested);
  QSignalSpy subscription(&shown.page, &Dashboard::subscriptionRequested);
  QTest::mouseClick(shown.page.LogoutButton(), Qt::LeftButton);
  EXPECT_EQ(logout.size(), 1);
  EXPECT_EQ(subscription.size(), 0);
  QTest::mouseClick(shown.page.SubscriptionButton(), Qt::LeftButton);
  // The counts are cumulative, so an unchanged logout count shows that the second click reached
  // only its own button.
  EXPECT_EQ(logout.size(), 1);
  EXPECT_EQ(subscription.size(), 1);
}

TEST(DashboardLanguage, RowsMirrorForPersianAndArabic) {
  for (std::string_view language : {"fa", "ar", "en", "zh"}) {
    SCOPED_TRACE(std::string(language));
    const bool rtl = language == "fa" || language == "ar";
    Shown shown(language);
    shown.page.SetLanguageButton(new QWidget());
    settle();
    const Dashboard& page = shown.page;
    // Comparing the order with rtl checks both directions in one line: logout is left of
    // subscription for fa and ar, right of it for en and zh.
    EXPECT_EQ(shown.left(page.LogoutButton()) < shown.left(page.SubscriptionButton()), rtl);
    EXPECT_EQ(shown.left(page.RemainingTrafficLabel()) < shown.left(page.RemainingTimeLabel()), rtl);
    EXPECT_EQ(shown.left(page.AccountLabel()) < shown.left(page.LanguageCell()), rtl);
    // The logo stays in the middle, the two cells of each row share it equally.
    const int logoCentre = shown.left(page.Logo()) + page.Logo()->width() / 2;
    // 150 is half of the fixture's 300-pixel width; the tolerance absorbs rounding in the layout.
    EXPECT_NEAR(logoCentre, 150, 3);
    EXPECT_NEAR(page.LogoutButton()->width(), page.SubscriptionButton()->width(), 1);
    EXPECT_EQ(page.LanguageCell()->size(), QSize(32, 32));
    // The page takes the button in by making it a child of the cell, so the widget created above
    // is deleted with the page.
    EXPECT_EQ(page.LanguageButton()->parentWidget(), page.LanguageCell());
  }
}

TEST(DashboardLanguage, RetranslateInPlaceKeepsTheSelection) {
  Shown shown("fa");
  shown.page.ApplyServers({server("A", kA), server("B", kB)}, kB);
  api::ProfileData profile;
  profile.TotalGB = 0;
  shown.page.SetProfile(profile);
  auto* language = new QWidget();
  shown.page.SetLanguageButton(language);
  // QPointer turns null when the widget is destroyed, which lets the last check detect the
  // deletion without touching freed memory.
  QPointer<QWidget> old(language);
  // Kept to show that retranslating reuses the same box; a rebuilt one would fail the pointer
  // comparison and leave this pointer dangling.
  QComboBox* selector = shown.selector();
  QSignalSpy chosen(&shown.page, &Dashboard::serverChosen);
  const int logoutLeftInPersian = shown.left(shown.page.LogoutButton());

  // The language changes first, because RetranslateUi() fills in the texts of the language in
  // force.
  shown.lang.set("en");
  shown.page.RetranslateUi();
  settle();
  EXPECT_EQ(shown.selector(), selector);
  EXPECT_EQ(items(selector), QStringList({"A", "B"}));
  EXPECT_EQ(selector->currentText(), "B");
  EXPECT_EQ(selector->placeholderText(), "Select Connection");
  EXPECT_EQ(shown.page.LogoutButton()->Label().text, "Logout");
  EXPECT_EQ(shown.page.SubscriptionButton()->Label().text, "Subscription");
  EXPECT_EQ(shown.page.RemainingTrafficLabel()->TitleObj().text, "Remaining Traffic");
  EXPECT_EQ(text(shown.page.RemainingTrafficLabel()), "Unlimited");
  EXPECT_EQ(shown.page.AccountLabel()->TitleObj().text, "Username");
  // English puts logout on the right, so its left edge must have moved to a larger x.
  EXPECT_GT(shown.left(shown.page.LogoutButton()), logoutLeftInPersian);
  EXPECT_EQ(shown.page.LanguageButton(), language);
  EXPECT_TRUE(chosen.isEmpty());

  shown.lang.set("ar");
  shown.page.RetranslateUi();
  settle();
  EXPECT_EQ(selector->currentText(), "B");
  // Arabic is right to left like Persian, so the button returns to exactly the recorded position.
  EXPECT_EQ(shown.left(shown.page.LogoutButton()), logoutLeftInPersian);
  EXPECT_EQ(selector->placeholderText().toStdString(), i18n::Tr("ui.select.placeholder"));

  // No events are processed before the check, so the old button must be gone by the time the call
  // returns; a deferred deletion would fail here.
  shown.page.SetLanguageButton(new QWidget());
  EXPECT_TRUE(old.isNull()) << "a replaced language button is deleted";
}

}  // namespace
}  // namespace korvane::pages
