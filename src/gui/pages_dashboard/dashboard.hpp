// The dashboard page: the account name between the logo and the language
// button, the server drop-down, and at the bottom the remaining traffic and
// time with the log-out and subscription buttons. The page shows what the
// controller hands it and forwards the user's actions as signals; it never
// waits on the network, the keyring or a process.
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
#include "gui/app/conn_state.hpp"
#include "gui/app/server_selection.hpp"
#include "gui/app/session_saver.hpp"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace korvane::custom {
class CustomIconButton;
class FancyLabel;
}  // namespace korvane::custom

namespace korvane::pages {

// The main column's minimum width; the window is as wide.
inline constexpr int kMainColumnMinWidth = 300;
// The cell the language button sits in.
inline constexpr int kLanguageCellSide = 32;

class Dashboard : public QWidget {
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
  // Stores the connection state in the selection and shows it: the
  // drop-down is locked while not idle; back at idle a connected server the
  // subscription dropped is removed (the first server is then selected).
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

  // --- Language ---

  // Puts the language button into its 32 x 32 cell of the top row. The page
  // takes ownership; a previous button is deleted. Null removes it.
  void SetLanguageButton(QWidget* button);
  QWidget* LanguageButton() const { return languageButton_; }

  // Re-labels every text in the current language and mirrors the rows for
  // Persian and Arabic, in place: the widgets stay the same objects, and the
  // drop-down keeps its items and selection.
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

 signals:
  // The selection moved to id by the user's choice in the drop-down or by
  // SelectServer.
  void serverChosen(const QString& id);
  void logoutRequested();
  void subscriptionRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWidgets(const QPixmap& logo);
  void buildLayout();
  void placeRows();
  void applyTexts();
  void applyProfileTexts();
  void renderSelector();
  void onSelectorIndexChanged(int index);
  void showAccountName();

  std::shared_ptr<app::ServerSelection> selection_;
  std::optional<api::ProfileData> profile_;
  QString accountName_;
  bool accountNameSet_ = false;  // the label shows "-" until then

  QWidget* mainColumn_ = nullptr;
  QHBoxLayout* pageRow_ = nullptr;
  QGridLayout* topRow_ = nullptr;
  QVBoxLayout* powerBox_ = nullptr;     // between the flexible spacers: the power button
  QVBoxLayout* controlsBox_ = nullptr;  // below them: the status line and the controls row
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
};

}  // namespace korvane::pages
