// The composition of the window: the controller with its pages, the account
// and its remembered session, the sign-in flows, the start-up sign-in check,
// the periodic profile refresh, the language switch and the shutdown steps.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api/client.hpp"
#include "api/records.hpp"
#include "base/tasks.hpp"
#include "buildinfo/settings.hpp"
#include "entry/startup.hpp"
#include "gui/app/account.hpp"
#include "gui/app/debouncer.hpp"
#include "gui/app/preferences.hpp"
#include "gui/app/profile.hpp"
#include "gui/app/profile_refresher.hpp"
#include "gui/app/server_selection.hpp"
#include "gui/app/session_saver.hpp"
#include "gui/app/startup.hpp"
#include "gui/shell/controller.hpp"
#include "session/cache.hpp"

namespace korvane::engine {
class Manager;
}
namespace korvane::pages {
class Dashboard;
class LoginPage;
class SignupPage;
}  // namespace korvane::pages
namespace korvane::custom {
class CustomIconButton;
}
namespace korvane::updateprompt {
class UpdatePrompt;
}
namespace korvane::connflow {
class ConnectionFlow;
struct Dialog;
}  // namespace korvane::connflow
namespace korvane::pricingpage {
class PricingPage;
}
namespace korvane::appvpnwindow {
class AppListStore;
class AppVPNWindow;
}  // namespace korvane::appvpnwindow
namespace korvane::statuspanel {
class UptimeLoop;
}

namespace korvane::client {

struct Options {
  bool diagnostic = false;
  buildinfo::Settings settings = buildinfo::Default();
  // Empty: "preferences.ini" under the configuration directory, by AppID.
  std::filesystem::path preferencesFile;
  // Null keyring: the desktop keyring.
  session::Store store;
  std::chrono::milliseconds profileRefreshPeriod = app::kProfileRefreshPeriod;
  bool chatPresence = true;
};

class Client final : public entry::Controller {
 public:
  // Needs a reachable display and the main thread.
  static std::unique_ptr<Client> New(Options options);
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void Run() override;
  void Cleanup() override;

  // UI thread.
  shell::CommonGUI& GUI() { return *gui_; }
  pages::LoginPage* LoginPage() const { return login_; }
  // The other pages are built after the window's first frame, or at the
  // first need of them before that (these three build them).
  pages::SignupPage* SignupPage();
  pages::Dashboard* MainPage();
  pricingpage::PricingPage* PricingPage();
  // Null until the first press of the App VPN button.
  appvpnwindow::AppVPNWindow* AppVPNWindow() const { return appWindow_.get(); }
  connflow::ConnectionFlow& Flow() { return *flow_; }
  const app::Account& Account() const { return account_; }
  app::ServerSelection& Selection() { return *selection_; }
  app::Preferences& Preferences() { return *prefs_; }
  app::SessionSaver& Saver() { return *saver_; }

  // Stores the code, makes it the current language, installs Qt's texts and
  // re-lays out and re-labels every page (after a running fade). The same
  // code again does nothing.
  void setLanguage(const std::string& code);
  // Cancels the refresh, forgets the session, empties the password entries
  // and fades to the sign-in page.
  void Logout();
  // Shows a fetched profile on the dashboard and saves the session.
  void applyProfileResponse(const api::ProfileResponse& response);
  // (Re)starts the periodic profile refresh. Any thread.
  void startProfileRefresh();
  void stopProfileRefresh();
  // The tray's entries other than show and quit.
  void onTrayAction(const std::string& id);

 private:
  explicit Client(Options options);
  // The sign-in page, before the window is shown.
  void buildPages();
  // The dashboard, sign-up and subscription pages and what hangs off them:
  // the connection flow, the status loop, the update check. Once.
  void ensurePages();
  // Starts the stored session check on the task group; beforeShow waits for it.
  void startStartupCheck();
  void beforeShow();
  void applyStartup(app::StartupCheck check);
  bool applySessionCache(const std::string& token, const std::optional<session::Cache>& cache);
  void onSignedIn(const api::LoginResponse& response, bool signup);
  void rebuildLayoutsForLanguage();
  void applyAllTranslations();
  void renderTray();
  void saveSession(bool fallback);
  void showInfo(const QString& title, const QString& text);
  void showDialog(const connflow::Dialog& dialog);
  void buildConnection();
  void loadConnectionPreferences();
  // The power button and the tray's entries: connect when idle, disconnect
  // when connected; finished runs once that has reported.
  void connectOrDisconnect(bool connect, std::function<void()> finished);
  void onStateShown();
  void openPricing();
  void openAppVPN();
  void startStatusLoop();
  // Copies the dashboard's profile for the readers off the UI thread.
  void syncProfile();
  std::optional<api::ProfileData> profileCopy() const;
  api::Client newAPIClient() const;

  Options options_;
  std::unique_ptr<shell::CommonGUI> gui_;
  std::shared_ptr<app::Preferences> prefs_;
  std::shared_ptr<base::TaskGroup> tasks_;  // requests, refresh loop, start-up check
  std::unique_ptr<engine::Manager> mgr_;
  std::unique_ptr<app::SessionSaver> saver_;
  std::unique_ptr<app::Debouncer> trayDeb_;
  app::Account account_;
  std::shared_ptr<app::ServerSelection> selection_ = std::make_shared<app::ServerSelection>();

  std::unique_ptr<app::ProfileRefresher> refresher_;
  std::unique_ptr<updateprompt::UpdatePrompt> updatePrompt_;
  struct StateRelay;
  std::unique_ptr<StateRelay> relay_;  // the flow's observer: the dashboard, then the tray
  std::unique_ptr<connflow::ConnectionFlow> flow_;
  struct PendingStartup;
  std::shared_ptr<PendingStartup> startup_;  // the running start-up check
  struct SerialWrites;
  std::shared_ptr<SerialWrites> prefWrites_;  // DNS preference writes, in the order made
  std::shared_ptr<appvpnwindow::AppListStore> appStore_;
  std::unique_ptr<appvpnwindow::AppVPNWindow> appWindow_;
  std::unique_ptr<statuspanel::UptimeLoop> uptime_;

  pages::LoginPage* login_ = nullptr;
  pages::SignupPage* signup_ = nullptr;
  pages::Dashboard* main_ = nullptr;
  pricingpage::PricingPage* pricing_ = nullptr;
  mutable std::mutex profileMu_;  // profile_
  std::optional<api::ProfileData> profile_;
  custom::CustomIconButton* mainLanguageBtn_ = nullptr;
};

// The factory the entry runs: without a display it prints the no-display
// line and ends the process with status 1.
entry::ControllerFactory NewControllerFactory();

}  // namespace korvane::client
