// The dashboard page: the account name between the logo and the language
// button, the server drop-down, the power button with the status line under
// it, the controls row (website, connection mode, App VPN, more), and at the
// bottom the remaining traffic and time with the log-out and subscription
// buttons. The more button opens the side panel beside the main column: the
// server status panel, the traffic totals and chart, and the DNS settings.
// The page shows what the controller hands it and forwards the user's
// actions as signals; it never waits on the network, the keyring, the
// preference store or a process. As the connection flow's observer it
// derives every look (button, status line, drop-down, locks) from the state
// it is told.
//
// Every member is for the UI thread only. Background work posts its results
// (through app::UI with a QPointer to the page) and calls these there. The
// titled labels apply a new text on the event loop's next pass, as every
// FancyLabel setter does.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "api/config_items.hpp"
#include "api/records.hpp"
#include "engine/mode.hpp"
#include "gui/app/conn_state.hpp"
#include "gui/app/server_selection.hpp"
#include "gui/app/session_saver.hpp"
#include "gui/connflow/flow.hpp"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace korvane::custom {
class CustomIconButton;
class FancyLabel;
class FontLabel;
class TogglePill;
}  // namespace korvane::custom

namespace korvane::trafficpanel {
class TrafficPanel;
}

namespace korvane::pages {

// The main column's minimum width; the window is as wide.
inline constexpr int kMainColumnMinWidth = 300;
// The cell the language button sits in.
inline constexpr int kLanguageCellSide = 32;
// The cells of the controls row's buttons and the gaps between them.
inline constexpr int kControlCellSide = 44;
inline constexpr int kControlGap = 12;
inline constexpr int kSidePanelMinWidth = 280;
inline constexpr int kWindowHeight = 600;
// The window asks for at least this width while the side panel is open.
inline constexpr int kOpenPanelMinWidth = 400;

class RingButton;

class Dashboard : public QWidget, public connflow::Observer {
  Q_OBJECT

 public:
  // selection holds the servers and the selection (null: the page makes its
  // own); the tray and the connection flow may share it and read it from any
  // thread. logo is the
  // in-app logo (a null pixmap leaves its place empty). The page is built in
  // the current language.
  explicit Dashboard(std::shared_ptr<app::ServerSelection> selection, const QPixmap& logo = {},
                     QWidget* parent = nullptr);
  ~Dashboard() override;

  // --- Account and subscription profile ---

  // The account name. The label shows "-" until the first one is set, then
  // the name (elided to the label's width); Clear empties it.
  void SetAccountName(const QString& name);
  QString AccountName() const;  // empty until set

  // Shows a fetched profile: the account label becomes the profile's e-mail,
  // else its subscription id (kept when both are empty); the response's
  // links are merged into the servers (see MergeServers); the remaining
  // traffic and time show the profile. Saving the session and the tray's
  // rebuild are the caller's follow-ups.
  void ApplyProfileResponse(const api::ProfileResponse& response, std::string_view lastConnectedID);

  // The remaining traffic ("Unlimited" for an allowance of 0, never below
  // 0 GiB) and time (until the expiry, from now) of profile; without one both
  // texts are empty.
  void SetProfile(std::optional<api::ProfileData> profile);
  const std::optional<api::ProfileData>& Profile() const { return profile_; }

  // --- Servers ---

  // Replaces the list and the selection (a restored session); returns the
  // drop-down labels.
  std::vector<std::string> ApplyServers(std::vector<api::ConfigItem> configs, std::string_view selectedID);
  // Merges a refreshed subscription: the selection follows its stable id;
  // while a connection runs the connected server stays listed and selected
  // until SetConnectionState(Idle); otherwise the last connected server
  // (once after start-up or Clear, when listed), the current one, or the
  // first.
  void MergeServers(std::vector<api::ConfigItem> fresh, std::string_view lastConnectedID);
  // Selects a listed server (the tray's choice); false while not idle or
  // when no server with a link has this id. Emits serverChosen on success.
  bool SelectServer(std::string_view id);
  // Stores the connection state in the selection and shows it as OnState
  // does: the drop-down is locked while not idle; back at idle a connected
  // server the subscription dropped is removed (the first server is then
  // selected).
  void SetConnectionState(app::ConnState state);
  // Shows the state the selection holds now, as SetConnectionState does. For
  // a connection flow that moves the state itself (on its own task, under
  // the selection's lock) and posts this: a post that arrives late shows the
  // newest state, never brings back an older one.
  void ShowConnectionState();
  // Shows the selection again after it was changed directly (for example by
  // ServerSelection::RestoreFromCache).
  void SyncSelector();
  app::ServerSelection& Selection() const { return *selection_; }
  const std::shared_ptr<app::ServerSelection>& SharedSelection() const { return selection_; }

  // Log-out: empties the account name, forgets the servers and the
  // selection (the next list selects the account's last connected server)
  // and the profile, and empties the remaining texts.
  void Clear();

  // --- Connection (the flow's observer; UI thread) ---

  // The power button, the status line, the drop-down, the mode buttons, the
  // DNS controls and the fallback switch follow state: everything but the
  // power button (locked while connecting or disconnecting) is locked unless
  // idle.
  void OnState(app::ConnState state) override;
  // The totals and the chart show one reading.
  void OnStats(const traffic::TrafficStats& stats) override;
  // "0 B" totals and a flat chart.
  void OnStatsReset() override;
  // Re-emitted as dialogRequested for the composition to show.
  void OnDialog(const connflow::Dialog& dialog) override;
  // The Connect or Disconnect that powerPressed started has reported (its
  // done callback), or was refused at once: the power button takes taps
  // again unless the state keeps it locked.
  void PowerActionFinished();
  // The state the page shows.
  app::ConnState ShownState() const { return shownState_; }
  // The translation key of the status line now ("ui.status.inactive", ...).
  std::string_view StatusKey() const { return statusKey_; }

  // --- Mode and DNS ---

  // The mode of the next connect: proxy at every start. SetMode shows it
  // without emitting modeChanged (the mode button emits it).
  engine::Mode Mode() const { return mode_; }
  void SetMode(engine::Mode mode);
  // The stored DNS choice ("dns.auto", "dns.custom.address" as stored; one
  // that does not parse shows the default list) and "tun.dns.iran_fallback",
  // read by the composition off the UI thread. The controls show them
  // unless a connection locks them.
  void SetStoredDNS(bool automatic, const QString& customList);
  void SetDNSFallback(bool on);
  bool StoredDNSAuto() const { return storedAuto_; }
  // The canonical custom list the page last stored or was given.
  QString StoredCustomDNS() const;

  // --- Side panel ---

  // Shows or hides the side panel, sets the more button's icon and emits
  // sidePanelToggled and windowSizeRequested: 300 x 600 closed; open, the
  // width the page needs with the panel shown (at least 400) and 600 high.
  void SetSidePanelOpen(bool open);
  void ToggleSidePanel() { SetSidePanelOpen(!sidePanelOpen_); }
  bool SidePanelOpen() const { return sidePanelOpen_; }
  // The window size for the panel's state.
  QSize WindowSizeFor(bool open);
  // Puts the server status panel at the top of the side panel. The page
  // takes ownership; a previous panel is deleted. Null removes it.
  void SetStatusPanel(QWidget* panel);
  QWidget* StatusPanel() const { return statusPanel_; }
  // Hosts the controls' tooltips (a TooltipLayer over the window); null:
  // each draws on its own window.
  void SetTooltipHost(QWidget* host);

  // --- Language ---

  // Puts the language button into its 32 x 32 cell of the top row. The page
  // takes ownership; a previous button is deleted. Null removes it.
  void SetLanguageButton(QWidget* button);
  QWidget* LanguageButton() const { return languageButton_; }

  // Re-labels every text in the current language and mirrors the rows for
  // Persian and Arabic (top row, controls row, bottom rows, the traffic
  // cells, the DNS rows), in place: the widgets stay the same objects, the
  // drop-down keeps its items and selection, the DNS entry its text.
  void RetranslateUi();

  // What a session save needs: the account name (empty while the label
  // shows "-"), the selected id and name (the drop-down's text without a
  // selected server) and the servers' links in order.
  app::SessionSnapshot Snapshot() const;

  // --- The widgets, for hosting tooltips and for tests ---
  custom::FancyLabel* AccountLabel() const { return accountLabel_; }
  QWidget* Logo() const { return logo_; }
  QWidget* LanguageCell() const { return languageCell_; }
  QComboBox* ServerSelector() const { return selector_; }
  custom::FancyLabel* RemainingTrafficLabel() const { return trafficLabel_; }
  custom::FancyLabel* RemainingTimeLabel() const { return timeLabel_; }
  custom::CustomIconButton* LogoutButton() const { return logoutBtn_; }
  custom::CustomIconButton* SubscriptionButton() const { return buySubBtn_; }
  // The main column (at least 300 wide); the side panel goes beside it.
  QWidget* MainColumn() const { return mainColumn_; }
  RingButton* PowerButton() const { return powerBtn_; }
  custom::FontLabel* StatusLabel() const { return statusLabel_; }
  QWidget* ControlsRow() const { return controlsRow_; }
  custom::CustomIconButton* WebsiteButton() const { return linkBtn_; }
  custom::CustomIconButton* ModeButton() const { return vpnBtn_; }
  custom::CustomIconButton* AppVPNButton() const { return appVPNBtn_; }
  custom::CustomIconButton* MoreButton() const { return menuBtn_; }
  QWidget* SidePanel() const { return sidePanel_; }
  // The fixed 300 x 180 cell around the traffic panel.
  QWidget* TrafficBox() const { return trafficBox_; }
  trafficpanel::TrafficPanel* TrafficPanel() const { return trafficPanel_; }
  QWidget* DNSSection() const { return dnsSection_; }
  custom::FontLabel* DNSTitle() const { return dnsTitle_; }
  custom::TogglePill* DNSAutoSwitch() const { return dnsAuto_; }
  QLineEdit* DNSEntry() const { return dnsEntry_; }
  QLabel* DNSValidation() const { return dnsValidation_; }
  custom::TogglePill* DNSFallbackSwitch() const { return dnsFallback_; }

 signals:
  // The selection moved to id by the user's choice in the drop-down or by
  // SelectServer.
  void serverChosen(const QString& id);
  void logoutRequested();
  void subscriptionRequested();
  // The power button was tapped while it took taps: the composition calls
  // Connect (with the selected id and Mode()) or Disconnect, and then
  // PowerActionFinished when that reports.
  void powerPressed();
  void websiteRequested();
  // The mode button stepped the mode.
  void modeChanged(korvane::engine::Mode mode);
  // The App VPN button (shown in App VPN mode only).
  void appVPNRequested();
  // The user changed the DNS choice while idle: store "dns.auto" and
  // "dns.custom.address" (customList is canonical) off the UI thread.
  void dnsChanged(bool automatic, const QString& customList);
  // The user flipped the Iran DNS fallback switch while idle: store
  // "tun.dns.iran_fallback".
  void fallbackChanged(bool on);
  void sidePanelToggled(bool open);
  // The window should take this size (the side panel opened or closed).
  void windowSizeRequested(int width, int height);
  // A dialog the connection flow asked for.
  void dialogRequested(const korvane::connflow::Dialog& dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A page switch to the dashboard sets 300 x 600: an open side panel asks
  // for its size again.
  void showEvent(QShowEvent* event) override;

 private:
  void buildWidgets(const QPixmap& logo);
  void buildLayout();
  void placeRows();
  void applyTexts();
  void applyProfileTexts();
  void renderSelector();
  void onSelectorIndexChanged(int index);
  void showAccountName();
  void buildControls();
  void buildSidePanel();
  QWidget* buildDNSSection();
  void placeControls();
  void placeDNSRows();
  void applyStatus();
  void applyModeLook();
  void applyTooltips();
  void updatePowerLock();
  void onPowerPressed();
  void onModeTapped();
  void setDNSMode(bool automatic);
  void onDNSEdited(const QString& text);
  void onFallbackChanged(bool on);
  void refreshDNSControls();
  void applyDNSModeVisuals(bool automatic);
  void refreshDNSValidation();
  bool idle() const { return shownState_ == app::ConnState::Idle; }

  std::shared_ptr<app::ServerSelection> selection_;
  std::optional<api::ProfileData> profile_;
  QString accountName_;
  bool accountNameSet_ = false;  // the label shows "-" until then

  QWidget* mainColumn_ = nullptr;
  QHBoxLayout* pageRow_ = nullptr;
  QGridLayout* topRow_ = nullptr;
  QVBoxLayout* powerBox_ = nullptr;   // between the flexible spacers: the power button
  QVBoxLayout* statusBox_ = nullptr;  // below them: the status line and the controls row
  QGridLayout* infoRow_ = nullptr;
  QGridLayout* buttonRow_ = nullptr;

  custom::FancyLabel* accountLabel_ = nullptr;
  QWidget* logo_ = nullptr;
  QWidget* languageColumn_ = nullptr;  // the cell of the top row around languageCell_
  QWidget* languageCell_ = nullptr;
  QPointer<QWidget> languageButton_;
  QComboBox* selector_ = nullptr;
  custom::FancyLabel* trafficLabel_ = nullptr;
  custom::FancyLabel* timeLabel_ = nullptr;
  custom::CustomIconButton* logoutBtn_ = nullptr;
  custom::CustomIconButton* buySubBtn_ = nullptr;

  // Connection.
  app::ConnState shownState_ = app::ConnState::Idle;
  bool leftIdleOnce_ = false;  // idle is drawn opaque until the first connection
  bool powerPending_ = false;  // a tap's Connect or Disconnect has not reported
  std::string_view statusKey_ = "ui.status.inactive";
  RingButton* powerBtn_ = nullptr;
  custom::FontLabel* statusLabel_ = nullptr;

  // Controls row.
  engine::Mode mode_ = engine::Mode::Proxy;
  QWidget* controlsRow_ = nullptr;
  QHBoxLayout* controlsBox_ = nullptr;
  custom::CustomIconButton* linkBtn_ = nullptr;
  custom::CustomIconButton* vpnBtn_ = nullptr;
  custom::CustomIconButton* appVPNBtn_ = nullptr;
  custom::CustomIconButton* menuBtn_ = nullptr;
  QWidget* linkCell_ = nullptr;
  QWidget* vpnCell_ = nullptr;
  QWidget* appVPNRowSlot_ = nullptr;
  QWidget* menuCell_ = nullptr;
  QWidget* linkGap_ = nullptr;
  QWidget* appVPNRowSpacer_ = nullptr;
  QWidget* menuGap_ = nullptr;

  // Side panel.
  bool sidePanelOpen_ = false;
  QWidget* sidePanel_ = nullptr;
  QVBoxLayout* statusSlot_ = nullptr;
  QPointer<QWidget> statusPanel_;
  QWidget* trafficBox_ = nullptr;
  trafficpanel::TrafficPanel* trafficPanel_ = nullptr;

  // DNS.
  bool storedAuto_ = true;
  std::optional<std::string> storedCustom_;
  QString typedCustom_;  // the user's text of the stored custom list
  bool dnsLocked_ = false;
  QWidget* dnsSection_ = nullptr;
  QHBoxLayout* dnsHeader_ = nullptr;
  QHBoxLayout* dnsFallbackRow_ = nullptr;
  custom::FontLabel* dnsTitle_ = nullptr;
  custom::TogglePill* dnsAuto_ = nullptr;
  QLineEdit* dnsEntry_ = nullptr;
  QLabel* dnsValidation_ = nullptr;
  custom::TogglePill* dnsFallback_ = nullptr;
};

}  // namespace korvane::pages
