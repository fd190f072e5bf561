#include "gui/client/client.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QApplication>
#include <QMessageBox>

#include "api/config_items.hpp"
#include "base/log.hpp"
#include "discord/presence.hpp"
#include "engine/manager.hpp"
#include "gui/app/tray_menu.hpp"
#include "gui/app/ui.hpp"
#include "gui/custom/accessibility.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/tooltip.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/qt_translations.hpp"
#include "gui/pages_auth/login_page.hpp"
#include "gui/pages_auth/signup_page.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "gui/shell/resources.hpp"
#include "gui/update_prompt/update_prompt.hpp"

namespace korvane::client {

namespace {

using namespace std::chrono_literals;
using shell::Page;

// The start-up check may wait on the keyring too (an unlock prompt); past
// this the window opens on the sign-in page and a late answer still applies.
constexpr auto kStartupWaitLimit = app::kStartupProfileDeadline + 4s;

std::filesystem::path preferencesFile(const Options& options) {
  if (!options.preferencesFile.empty()) return options.preferencesFile;
  if (auto path = app::defaultPreferencesPath(options.settings.AppID)) return *path;
  base::Log("[WARN] no configuration directory; preferences are kept in the temporary directory");
  return std::filesystem::temp_directory_path() / options.settings.AppID / "preferences.ini";
}

void installQtTexts(const std::string& language) {
  if (auto installed = i18nqt::InstallQtTranslations(*qApp, language); !installed) {
    base::Log("[WARN] Qt translations: %v", installed.error());
  }
}

QString qtr(std::string_view key) { return QString::fromStdString(i18n::Tr(key)); }

}  // namespace

std::unique_ptr<Client> Client::New(Options options) {
  return std::unique_ptr<Client>(new Client(std::move(options)));
}

Client::Client(Options options) : options_(std::move(options)), tasks_(std::make_shared<base::TaskGroup>()) {
  if (options_.chatPresence) tasks_->Go([](const base::Context&) { discord::start(); });
  gui_ = shell::CommonGUI::New(options_.diagnostic, options_.settings);
  custom::InstallAccessibility();
  custom::SetTaskGroup(tasks_);
  mgr_ = std::make_unique<engine::Manager>();

  // The pages mirror their rows themselves; Qt's own mirroring, which its
  // Persian and Arabic translations would switch on, stays off.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  prefs_ = std::make_shared<app::Preferences>(preferencesFile(options_));
  const std::string language = prefs_->Language();
  (void)i18n::setCurrentLanguage(language);
  installQtTexts(language);

  if (!options_.store.keyring) options_.store = session::DefaultStore();
  saver_ = std::make_unique<app::SessionSaver>(options_.store, prefs_);
  trayDeb_ = std::make_unique<app::Debouncer>();
  refresher_ = std::make_unique<app::ProfileRefresher>(
      [this] { return newAPIClient(); }, account_,
      app::ProfileRefresher::Handlers{
          .profile = [this](const api::ProfileResponse& response) { applyProfileResponse(response); },
          .sessionExpired =
              [this] {
                showInfo(qtr("dialog.session_expired.title"), qtr("ui.profile.error.session_expired"));
                Logout();
              },
          .notFound = [this] { showInfo("Korvane", qtr("ui.profile.error.unauthorized")); },
      },
      options_.profileRefreshPeriod);

  gui_->SetPageBuilder([this](shell::CommonGUI&) { buildPages(); });
  gui_->SetBeforeShow([this](shell::CommonGUI&) { beforeShow(); });
  gui_->SetTrayActionHandler([this](const std::string& id) { onTrayAction(id); });
  gui_->AddCleanupStep([this] { trayDeb_->Cancel(); });
  gui_->AddCleanupStep([this] { stopProfileRefresh(); });
  gui_->AddCleanupStep([this] {
    // The manager's Stop must not run on the UI thread, which may be the one
    // cleaning up (after the event loop ended).
    std::thread stopping([mgr = mgr_.get()] { mgr->Stop(); });
    stopping.join();
  });
  gui_->AddCleanupStep([this] {
    if (options_.chatPresence) tasks_->Go([](const base::Context&) { discord::close(); });
  });
  gui_->AddCleanupStep([this] {
    saver_->Flush(3s);
    tasks_->Close();
    custom::SetTaskGroup(nullptr);
  });
}

Client::~Client() {
  Cleanup();
  refresher_.reset();
  updatePrompt_.reset();
  trayDeb_.reset();
  gui_.reset();
  saver_.reset();
  mgr_.reset();
}

void Client::Run() { gui_->Run(); }
void Client::Cleanup() { gui_->Cleanup(); }

api::Client Client::newAPIClient() const {
  api::Client client{options_.settings.BackendURL};
  client.HTTPClient.Timeout = app::kProfileRequestTimeout;
  client.HTTPClient.CAFile = options_.settings.CAFile;
  return client;
}

void Client::buildPages() {
  pages::AuthService service{tasks_, [this] { return newAPIClient(); }};
  auto language = [this](const std::string& code) { setLanguage(code); };
  login_ = new pages::LoginPage(service,
                                {.signedIn = [this](const api::LoginResponse& r) { onSignedIn(r, false); },
                                 .createAccount = [this] { gui_->fadeTo(Page::Register, Page::Login); },
                                 .language = language},
                                gui_->Logo());
  main_ = new pages::Dashboard(selection_, gui_->Logo());
  mainLanguageBtn_ = pages::buildLanguageButton(language);
  main_->SetLanguageButton(mainLanguageBtn_);
  QObject::connect(main_, &pages::Dashboard::logoutRequested, main_, [this] { Logout(); });
  QObject::connect(main_, &pages::Dashboard::serverChosen, main_, [this] {
    saveSession(true);
    trayDeb_->Do(200ms, [this] { renderTray(); });
  });
  signup_ = new pages::SignupPage(service,
                                  {.signedUp = [this](const api::SignupResponse& r) { onSignedIn(r, true); },
                                   .backToLogin = [this] { gui_->fadeTo(Page::Login, Page::Register); },
                                   .language = language},
                                  gui_->Logo());
  shell::MainWindow* window = gui_->Window();
  window->SetPage(Page::Login, login_);
  window->SetPage(Page::Main, main_);
  window->SetPage(Page::Register, signup_);
  for (custom::CustomIconButton* button :
       {login_->LanguageButton(), signup_->LanguageButton(), mainLanguageBtn_}) {
    button->SetTooltipHost(window->TooltipLayer());
  }
  renderTray();

  updateprompt::Options update = updateprompt::OptionsFor(options_.settings);
  update.Quit = [this] { gui_->Quit(); };
  update.OpenURL = [](const std::string& url) { shell::openURL(QString::fromStdString(url)); };
  updatePrompt_ = std::make_unique<updateprompt::UpdatePrompt>(window, tasks_, std::move(update));
  // Counts its delay from the moment the window is first shown.
  updatePrompt_->startAutoUpdateCheck();
}

// ---- start-up -------------------------------------------------------------

void Client::beforeShow() {
  struct Pending {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<app::StartupCheck> result;
    bool abandoned = false;
  };
  auto pending = std::make_shared<Pending>();
  api::Client client = newAPIClient();
  client.HTTPClient.Timeout = app::kStartupProfileHTTPTimeout;
  const bool started =
      tasks_->Go([this, pending, client, ref = QPointer<QObject>(main_)](const base::Context& ctx) {
        app::StartupCheck check = app::checkStoredSession(options_.store, *prefs_, client, ctx);
        std::unique_lock lock(pending->mu);
        if (!pending->abandoned) {
          pending->result = std::move(check);
          pending->cv.notify_all();
          return;
        }
        lock.unlock();
        app::UI(ref, [this, check = std::move(check)]() mutable {
          // Only while nobody has signed in meanwhile.
          if (account_.Current().generation == 0) applyStartup(std::move(check));
        });
      });
  if (!started) return;
  std::unique_lock lock(pending->mu);
  if (pending->cv.wait_for(lock, kStartupWaitLimit, [&] { return pending->result.has_value(); })) {
    app::StartupCheck check = std::move(*pending->result);
    lock.unlock();
    applyStartup(std::move(check));
    return;
  }
  pending->abandoned = true;
  base::Log("[startup] the stored session check is still running; opening the sign-in page");
}

void Client::applyStartup(app::StartupCheck check) {
  if (check.cache && !check.cache->AccountUsername.empty()) {
    account_.SetAccountUsername(check.cache->AccountUsername);
  }
  switch (check.action) {
    case app::StartupAction::ShowDashboard:
      account_.SetToken(check.token);
      applyProfileResponse(*check.profile);
      startProfileRefresh();
      gui_->showMainFromSession();
      break;
    case app::StartupAction::RestoreWithToken:
      applySessionCache(check.token, check.cache);
      break;
    case app::StartupAction::RestoreWithoutTokenAfterRefusal:
    case app::StartupAction::RestoreWithoutToken:
      applySessionCache({}, check.cache);
      break;
  }
}

bool Client::applySessionCache(const std::string& token, const std::optional<session::Cache>& cache) {
  if (!main_) return false;
  if (!cache) {
    base::Log("[INFO] session cache unavailable");
    return false;
  }
  if (cache->Username.empty() && cache->Links.empty()) return false;
  account_.SetToken(token);
  if (!cache->AccountUsername.empty()) account_.SetAccountUsername(cache->AccountUsername);
  if (!cache->Username.empty()) main_->SetAccountName(QString::fromStdString(cache->Username));
  auto entries = api::ConfigItemsFromLinks(cache->Links).first;
  selection_->RestoreFromCache(std::move(entries), prefs_->LastConnectedServerID(account_.AccountUsername()),
                               cache->SelectedID, cache->SelectedName);
  main_->SyncSelector();
  main_->SetProfile(std::nullopt);
  gui_->showMainFromSession();
  if (!token.empty()) startProfileRefresh();
  trayDeb_->Do(200ms, [this] { renderTray(); });
  return true;
}

// ---- sign-in --------------------------------------------------------------

void Client::onSignedIn(const api::LoginResponse& response, bool signup) {
  account_.SetToken(response.Data.Token);
  account_.SetAccountUsername(response.Data.Username);
  main_->SetAccountName(QString::fromStdString(response.Data.Username));
  saver_->SignedIn();
  saver_->SaveToken(response.Data.Token);
  saveSession(true);
  gui_->fadeTo(Page::Main, signup ? Page::Register : Page::Login);

  const app::Account::Session session = account_.Current();
  tasks_->Go([this, session, signup, ref = QPointer<QObject>(main_)](const base::Context& parent) {
    auto [ctx, cancel] = base::Context::WithTimeout(parent, app::kProfileAfterSignInTimeout);
    auto profile = newAPIClient().GetProfile(ctx, session.token);
    cancel();
    if (parent.Done()) return;
    app::UI(ref, [this, session, signup, profile = std::move(profile)] {
      if (!account_.IsCurrent(session.generation)) return;
      if (!profile) {
        base::Log(signup ? "[WARN] signup profile fetch failed: %v" : "[WARN] login profile fetch failed: %v",
                  profile.error());
      } else {
        applyProfileResponse(*profile);
      }
      startProfileRefresh();
    });
  });
}

// ---- profile --------------------------------------------------------------

void Client::applyProfileResponse(const api::ProfileResponse& response) {
  if (!main_) return;
  main_->ApplyProfileResponse(response, prefs_->LastConnectedServerID(account_.AccountUsername()));
  trayDeb_->Do(200ms, [this] { renderTray(); });
  saveSession(false);
}

void Client::startProfileRefresh() { refresher_->Start(); }

void Client::stopProfileRefresh() { refresher_->Stop(); }

void Client::showInfo(const QString& title, const QString& text) {
  auto* dialog = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, gui_->Window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

// ---- log-out --------------------------------------------------------------

void Client::Logout() {
  if (mgr_->Snapshot().Running) tasks_->Go([mgr = mgr_.get()](const base::Context&) { mgr->Stop(); });
  stopProfileRefresh();
  account_.Clear();
  main_->Clear();
  trayDeb_->Do(200ms, [this] { renderTray(); });
  saver_->Forget();
  login_->ClearPassword();
  signup_->ClearPasswords();
  shell::MainWindow* window = gui_->Window();
  window->AfterFade([this, window] {
    if (QWidget* pricing = window->PageWidget(Page::Pricing); pricing && pricing->isVisible()) {
      pricing->hide();
      window->ShowOnly(Page::Main);
    }
    gui_->fadeTo(Page::Login, Page::Main);
  });
}

// ---- selection, session, tray ----------------------------------------------

void Client::saveSession(bool fallback) {
  if (main_) saver_->Save(main_->Snapshot(), account_.AccountUsername(), fallback);
}

void Client::renderTray() {
  const app::TrayMenuModel model = app::buildTrayMenu(selection_->Snapshot());
  std::vector<shell::TrayEntry> servers;
  for (const auto& server : model.servers) {
    servers.push_back(
        shell::TrayEntry::Action(server.id, QString::fromStdString(server.text), model.enabled.servers));
  }
  gui_->TrayIcon().SetMenu(shell::StandardTrayMenu(std::move(servers), model.enabled.select,
                                                   model.enabled.connect, model.enabled.disconnect));
}

void Client::onTrayAction(const std::string& id) {
  // The page reports the move through serverChosen, which saves it.
  if (main_) main_->SelectServer(id);
}

// ---- language -------------------------------------------------------------

void Client::setLanguage(const std::string& code) {
  if (code == i18n::currentLanguage()) return;
  if (!i18n::setCurrentLanguage(code)) return;
  prefs_->SetLanguage(code);
  installQtTexts(code);
  gui_->Window()->AfterFade([this] {
    rebuildLayoutsForLanguage();
    applyAllTranslations();
  });
}

void Client::rebuildLayoutsForLanguage() {
  login_->Relayout();
  signup_->Relayout();
  main_->RetranslateUi();
}

void Client::applyAllTranslations() {
  login_->applyLoginTranslations();
  signup_->applySignupTranslations();
  renderTray();
}

entry::ControllerFactory NewControllerFactory() {
  return shell::NewControllerFactory([](bool diagnostic) -> std::unique_ptr<entry::Controller> {
    Options options;
    options.diagnostic = diagnostic;
    return Client::New(std::move(options));
  });
}

}  // namespace korvane::client
