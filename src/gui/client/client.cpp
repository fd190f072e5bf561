/*
 * Wires the window's pages to the account, the saved session, the connection flow, the tray and
 * the preferences. Run starts the stored session check, the sign-in page is built alone so the
 * window can open early, and ensurePages adds the rest after the first frame or on demand. Network
 * calls made here run on the shared task group and return through app::UI, where the account's
 * generation marks stale answers. The dashboard holds the working profile, and a locked copy
 * serves other threads. Cleanup steps registered in the constructor stop the flow and the engine
 * and flush the session before the members go.
 */
#include "gui/client/client.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

#include "api/config_items.hpp"
#include "base/log.hpp"
#include "discord/presence.hpp"
#include "engine/manager.hpp"
#include "gui/app/tray_menu.hpp"
#include "gui/app/ui.hpp"
#include "gui/appvpn_window/app_list_store.hpp"
#include "gui/appvpn_window/appvpn_window.hpp"
#include "gui/connflow/flow.hpp"
#include "gui/custom/accessibility.hpp"
#include "gui/custom/button.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/custom/fonts.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/tooltip.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/qt_translations.hpp"
#include "gui/pages_auth/login_page.hpp"
#include "gui/pages_auth/signup_page.hpp"
#include "gui/pages_dashboard/dashboard.hpp"
#include "gui/pages_pricing/page.hpp"
#include "gui/shell/resources.hpp"
#include "gui/shell/tray.hpp"
#include "gui/status_panel/status_panel.hpp"
#include "gui/update_prompt/update_prompt.hpp"

namespace korvane::client {

namespace {

using namespace std::chrono_literals;
using shell::Page;

// The start-up check may wait on the keyring too (an unlock prompt); past
// this the window opens on the sign-in page and a late answer still applies.
constexpr auto kStartupWaitLimit = app::kStartupProfileDeadline + 4s;

// Tries three places in order: the caller's path, the default path for the AppID, then a folder
// named after the AppID in the temporary directory. Preferences in the last one may not survive a
// reboot, hence the log line.
std::filesystem::path preferencesFile(const Options& options) {
  if (!options.preferencesFile.empty()) return options.preferencesFile;
  if (auto path = app::defaultPreferencesPath(options.settings.AppID)) return *path;
  base::Log("[WARN] no configuration directory; preferences are kept in the temporary directory");
  return std::filesystem::temp_directory_path() / options.settings.AppID / "preferences.ini";
}

// Needs the application object to exist, since it goes through qApp. A failure is only logged: the
// client's own texts come from i18n::Tr and do not depend on Qt's translations.
void installQtTexts(const std::string& language) {
  if (auto installed = i18nqt::InstallQtTranslations(*qApp, language); !installed) {
    base::Log("[WARN] Qt translations: %v", installed.error());
  }
}

QString qtr(std::string_view key) { return QString::fromStdString(i18n::Tr(key)); }

}  // namespace

// Tells the dashboard everything the flow reports and the controller each
// state, for the tray.
struct Client::StateRelay final : connflow::Observer {
  explicit StateRelay(Client& client) : client(client) {}
  void OnState(app::ConnState state) override {
    // The null checks here and below let the relay be called whether or not there is a dashboard;
    // the tray is redrawn either way.
    if (client.main_) client.main_->OnState(state);
    client.onStateShown();
  }
  void OnStats(const traffic::TrafficStats& stats) override {
    if (client.main_) client.main_->OnStats(stats);
  }
  void OnStatsReset() override {
    if (client.main_) client.main_->OnStatsReset();
  }
  void OnDialog(const connflow::Dialog& dialog) override {
    if (client.main_) client.main_->OnDialog(dialog);
  }
  Client& client;
};

// The start-up check's answer, handed from the task to the UI thread.
struct Client::PendingStartup {
  // One lock covers both outcomes, so exactly one side handles the answer: either the task stores
  // it before the window stops waiting, or it finds abandoned set and posts the answer itself.
  std::mutex mu;
  std::condition_variable cv;
  std::optional<app::StartupCheck> result;  // guarded by mu
  bool abandoned = false;                   // guarded by mu: the window opened without it
};

// Runs the preference writes one after another on the task group, so a
// quick series of edits never lands out of order.
struct Client::SerialWrites : std::enable_shared_from_this<SerialWrites> {
  explicit SerialWrites(std::shared_ptr<base::TaskGroup> tasks) : tasks(std::move(tasks)) {}
  // Callable from any thread. At most one drain task runs at a time; a write added while it runs
  // is picked up by that task's loop.
  void Do(std::function<void()> write) {
    std::lock_guard lock(mu);
    queue.push_back(std::move(write));
    if (draining) return;
    // Go is called with mu held, so the new task cannot look at the queue before draining is set.
    // If the group refuses the task, draining stays false and the write stays queued until a later
    // Do starts a drain. The captured shared pointer keeps this object alive until the drain ends.
    draining = tasks->Go([self = shared_from_this()](const base::Context&) { self->drain(); });
  }
  void drain() {
    std::unique_lock lock(mu);
    while (!queue.empty()) {
      auto write = std::move(queue.front());
      queue.pop_front();
      // Unlocking around the write lets Do queue further edits without waiting for storage. Order
      // is still kept, because this task alone takes entries from the queue.
      lock.unlock();
      write();
      lock.lock();
    }
    // Cleared under the same lock that saw the queue empty. With a gap between the two, a Do could
    // see draining still true, start nothing and leave its write stranded.
    draining = false;
  }
  std::shared_ptr<base::TaskGroup> tasks;
  std::mutex mu;  // queue, draining; never held across a write
  std::deque<std::function<void()>> queue;
  bool draining = false;
};

// The constructor is private, so std::make_unique could not reach it.
std::unique_ptr<Client> Client::New(Options options) {
  return std::unique_ptr<Client>(new Client(std::move(options)));
}

// Runs on the main thread, and the order matters: the task group comes first because the start-up
// tasks use it, and the GUI shell comes before the hooks and cleanup steps registered on it. No
// page is built here.
Client::Client(Options options) : options_(std::move(options)), tasks_(std::make_shared<base::TaskGroup>()) {
  if (options_.chatPresence) tasks_->Go([](const base::Context&) { discord::start(); });
  // Meanwhile the application object connects to the display.
  tasks_->Go([](const base::Context&) { custom::PrepareFontConfiguration(); });
  gui_ = shell::CommonGUI::New(options_.diagnostic, options_.settings);
  custom::InstallAccessibility();
  custom::SetTaskGroup(tasks_);
  mgr_ = std::make_unique<engine::Manager>();

  // The pages mirror their rows themselves; Qt's own mirroring, which its
  // Persian and Arabic translations would switch on, stays off.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  // Read before any page is built, so that the first labels already come out in the stored
  // language.
  prefs_ = std::make_shared<app::Preferences>(preferencesFile(options_));
  const std::string language = prefs_->Language();
  (void)i18n::setCurrentLanguage(language);
  installQtTexts(language);

  // Without a keyring the whole store is replaced, not just its keyring member, so other fields
  // set by the caller are dropped as well.
  if (!options_.store.keyring) options_.store = session::DefaultStore();
  saver_ = std::make_unique<app::SessionSaver>(options_.store, prefs_);
  trayDeb_ = std::make_unique<app::Debouncer>();
  // Holds account_ by reference and calls back into this object, which is why the destructor
  // resets it while the account still exists. The client factory is called for fresh clients
  // instead of sharing one.
  refresher_ = std::make_unique<app::ProfileRefresher>(
      [this] { return newAPIClient(); }, account_,
      app::ProfileRefresher::Handlers{
          .profile = [this](const api::ProfileResponse& response) { applyProfileResponse(response); },
          .sessionExpired =
              [this] {
                // The message box does not block, so Logout follows at once and the box stays over
                // the sign-in page until it is dismissed.
                showInfo(qtr("dialog.session_expired.title"), qtr("ui.profile.error.session_expired"));
                Logout();
              },
          .notFound = [this] { showInfo("Korvane", qtr("ui.profile.error.unauthorized")); },
      },
      options_.profileRefreshPeriod);

  // Three stages of opening: the sign-in page is built, beforeShow waits for the stored session
  // check, and the remaining pages are built once the first frame is up, unless something needed
  // them earlier.
  gui_->SetPageBuilder([this](shell::CommonGUI&) { buildPages(); });
  gui_->SetBeforeShow([this](shell::CommonGUI&) { beforeShow(); });
  gui_->SetAfterFirstFrame([this](shell::CommonGUI&) { ensurePages(); });
  gui_->SetTrayActionHandler([this](const std::string& id) { onTrayAction(id); });
  gui_->AddCleanupStep([this] { trayDeb_->Cancel(); });
  gui_->AddCleanupStep([this] { stopProfileRefresh(); });
  gui_->AddCleanupStep([this] {
    // The loop exists only once ensurePages has run; a client that ends before that has none.
    if (uptime_) uptime_->Stop();
  });
  gui_->AddCleanupStep([this] {
    // Neither the flow's Shutdown nor the manager's Stop may run on the UI
    // thread, which may be the one cleaning up (after the event loop ended).
    std::thread stopping([flow = flow_.get(), mgr = mgr_.get()] {
      if (flow) flow->Shutdown();
      mgr->Stop();
    });
    stopping.join();
  });
  gui_->AddCleanupStep([this] {
    if (options_.chatPresence) tasks_->Go([](const base::Context&) { discord::close(); });
  });
  gui_->AddCleanupStep([this] {
    // The session gets up to three seconds to be written before the task group closes. The group
    // is then withdrawn from the custom widgets, which were given it in the constructor.
    saver_->Flush(3s);
    tasks_->Close();
    custom::SetTaskGroup(nullptr);
  });
}

// Cleanup comes first, so the work has stopped before any object goes. The flow is reset long
// before mgr_, because it holds a raw pointer to the manager; its observer relay_ is not reset
// here and so outlives it. The saver and the manager go after the GUI.
Client::~Client() {
  Cleanup();
  flow_.reset();
  uptime_.reset();
  appWindow_.reset();
  refresher_.reset();
  updatePrompt_.reset();
  trayDeb_.reset();
  gui_.reset();
  saver_.reset();
  mgr_.reset();
}

void Client::Run() {
  // The check runs while the sign-in page is built.
  startStartupCheck();
  gui_->Run();
}
void Client::Cleanup() { gui_->Cleanup(); }

// Builds a fresh client per call from options_ alone, so tasks can call it off the UI thread
// without a lock. Callers may adjust their own copy, as the start-up check does with its timeout.
api::Client Client::newAPIClient() const {
  api::Client client{options_.settings.BackendURL};
  client.HTTPClient.Timeout = app::kProfileRequestTimeout;
  client.HTTPClient.CAFile = options_.settings.CAFile;
  return client;
}

void Client::buildPages() {
  shell::MainWindow* window = gui_->Window();
  login_ = new pages::LoginPage({tasks_, [this] { return newAPIClient(); }},
                                {.signedIn = [this](const api::LoginResponse& r) { onSignedIn(r, false); },
                                 .createAccount =
                                     [this] {
                                       // The sign-up page may not exist yet if the button is
                                       // pressed early. In fadeTo the target page comes first and
                                       // the page being left second.
                                       ensurePages();
                                       gui_->fadeTo(Page::Register, Page::Login);
                                     },
                                 .language = [this](const std::string& code) { setLanguage(code); }},
                                gui_->SignInLogo());
  window->SetPage(Page::Login, login_);
  login_->LanguageButton()->SetTooltipHost(window->TooltipLayer());
  // The first tray menu, drawn before there is a dashboard; it needs only selection_, which exists
  // from construction.
  renderTray();
}

void Client::ensurePages() {
  // main_ doubles as the "already built" mark. It is set near the top, so a nested call during the
  // build returns at once instead of building a second set of pages. UI thread only.
  if (main_) return;
  pages::AuthService service{tasks_, [this] { return newAPIClient(); }};
  auto language = [this](const std::string& code) { setLanguage(code); };
  main_ = new pages::Dashboard(selection_, gui_->Logo());
  mainLanguageBtn_ = pages::buildLanguageButton(language);
  main_->SetLanguageButton(mainLanguageBtn_);
  QObject::connect(main_, &pages::Dashboard::logoutRequested, main_, [this] { Logout(); });
  QObject::connect(main_, &pages::Dashboard::serverChosen, main_, [this] {
    // The choice is saved at once, while the tray waits 200 ms, so several quick changes end in
    // one redraw.
    saveSession(true);
    trayDeb_->Do(200ms, [this] { renderTray(); });
  });
  signup_ = new pages::SignupPage(service,
                                  {.signedUp = [this](const api::SignupResponse& r) { onSignedIn(r, true); },
                                   .backToLogin = [this] { gui_->fadeTo(Page::Login, Page::Register); },
                                   .language = language},
                                  gui_->SignInLogo());
  shell::MainWindow* window = gui_->Window();
  pricing_ = new pricingpage::PricingPage(
      {.Username = [this] { return account_.AccountUsername(); },
       .Profile = [this] { return profileCopy(); },
       .Token = [this]() -> base::Result<std::string> {
         std::string token = account_.Token();
         // Turns an empty token into an error, so the pricing page does not send a request without
         // a sign-in.
         if (token.empty()) return base::Fail("not signed in");
         return token;
       },
       .MakeClient = [this] { return newAPIClient(); },
       .OpenURL = [](const std::string& url) { return shell::openURL(QString::fromStdString(url)); },
       .Back = [this] { gui_->fadeTo(Page::Main, Page::Pricing); },
       .SessionExpired =
           [this] {
             showInfo(qtr("dialog.session_expired.title"), qtr("ui.profile.error.session_expired"));
             Logout();
           }},
      {.Cache = nullptr, .Tasks = tasks_});
  window->SetPage(Page::Main, main_);
  window->SetPage(Page::Register, signup_);
  window->SetPage(Page::Pricing, pricing_);
  QObject::connect(main_, &pages::Dashboard::subscriptionRequested, main_, [this] { openPricing(); });
  // Must come after main_ is created, because it connects the dashboard's signals and reads its
  // status panel.
  buildConnection();
  for (custom::CustomIconButton* button : {signup_->LanguageButton(), mainLanguageBtn_}) {
    button->SetTooltipHost(window->TooltipLayer());
  }

  updateprompt::Options update = updateprompt::OptionsFor(options_.settings);
  update.Quit = [this] { gui_->Quit(); };
  update.OpenURL = [](const std::string& url) { shell::openURL(QString::fromStdString(url)); };
  updatePrompt_ = std::make_unique<updateprompt::UpdatePrompt>(window, tasks_, std::move(update));
  // Counts its delay from the moment the window is first shown.
  updatePrompt_->startAutoUpdateCheck();
}

pages::SignupPage* Client::SignupPage() {
  ensurePages();
  return signup_;
}

pages::Dashboard* Client::MainPage() {
  ensurePages();
  return main_;
}

pricingpage::PricingPage* Client::PricingPage() {
  ensurePages();
  return pricing_;
}

// ---- start-up -------------------------------------------------------------

void Client::startStartupCheck() {
  auto pending = std::make_shared<PendingStartup>();
  // This client is a copy with its own timeout, captured by value, so the change does not affect
  // other requests.
  api::Client client = newAPIClient();
  client.HTTPClient.Timeout = app::kStartupProfileHTTPTimeout;
  const bool started =
      tasks_->Go([this, pending, client, ref = QPointer<QObject>(gui_->Window())](const base::Context& ctx) {
        // Runs without pending->mu. If the lock were held here, beforeShow could not return at its
        // time limit, because wait_for has to take the lock again first.
        app::StartupCheck check = app::checkStoredSession(options_.store, *prefs_, client, ctx);
        std::unique_lock lock(pending->mu);
        if (!pending->abandoned) {
          pending->result = std::move(check);
          pending->cv.notify_all();
          return;
        }
        // The late path: the lock is dropped before posting, as beforeShow has already given up
        // and will not touch the result again.
        lock.unlock();
        app::UI(ref, [this, check = std::move(check)]() mutable {
          // Only while nobody has signed in meanwhile.
          if (account_.Current().generation == 0) applyStartup(std::move(check));
        });
      });
  // If the group refuses the task, startup_ stays null and beforeShow goes straight on to the
  // sign-in page instead of waiting for an answer that cannot come.
  if (started) startup_ = std::move(pending);
}

void Client::beforeShow() {
  // Taking the pointer out means a second call finds null and does not wait again. This call
  // blocks the UI thread, hence the limit.
  const std::shared_ptr<PendingStartup> pending = std::exchange(startup_, nullptr);
  if (!pending) return;
  std::unique_lock lock(pending->mu);
  // The predicate is tested before sleeping, so a check that finished early is used without any
  // wait, and spurious wake-ups are ignored.
  if (pending->cv.wait_for(lock, kStartupWaitLimit, [&] { return pending->result.has_value(); })) {
    app::StartupCheck check = std::move(*pending->result);
    // Released before applyStartup, which may build all the pages and does not need the lock.
    lock.unlock();
    applyStartup(std::move(check));
    return;
  }
  // Set while the lock is still held from the wait, so the task cannot slip a result in between
  // the timeout and this mark.
  pending->abandoned = true;
  base::Log("[startup] the stored session check is still running; opening the sign-in page");
}

void Client::applyStartup(app::StartupCheck check) {
  // The account name goes in first, because the last connected server is looked up by it in the
  // steps below.
  if (check.cache && !check.cache->AccountUsername.empty()) {
    account_.SetAccountUsername(check.cache->AccountUsername);
  }
  switch (check.action) {
    case app::StartupAction::ShowDashboard:
      // A stored session opens on the dashboard, so it is built before the window.
      ensurePages();
      // The token is set before the refresh loop starts. This case relies on check.profile being
      // present, and on ensurePages above, since applyProfileResponse does nothing without a
      // dashboard.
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
      // An empty token shows the remembered servers without starting the periodic refresh.
      applySessionCache({}, check.cache);
      break;
  }
}

// Restores the dashboard from remembered data alone, with no request. Returns false, leaving pages
// and account untouched, when there is no cache or it has neither a user name nor links; either
// one is enough. A cache with three links and no name is restored, only without setting the name.
bool Client::applySessionCache(const std::string& token, const std::optional<session::Cache>& cache) {
  if (!cache) {
    base::Log("[INFO] session cache unavailable");
    return false;
  }
  if (cache->Username.empty() && cache->Links.empty()) return false;
  ensurePages();
  account_.SetToken(token);
  if (!cache->AccountUsername.empty()) account_.SetAccountUsername(cache->AccountUsername);
  if (!cache->Username.empty()) main_->SetAccountName(QString::fromStdString(cache->Username));
  auto entries = api::ConfigItemsFromLinks(cache->Links).first;
  // Passes the account's last connected server along with the remembered selection, by ID and by
  // name. The account name must be set by now, as it is the key of that lookup.
  selection_->RestoreFromCache(std::move(entries), prefs_->LastConnectedServerID(account_.AccountUsername()),
                               cache->SelectedID, cache->SelectedName);
  main_->SyncSelector();
  // The cache holds no profile, so the dashboard's is cleared and syncProfile passes that on to
  // readers on other threads.
  main_->SetProfile(std::nullopt);
  syncProfile();
  gui_->showMainFromSession();
  if (!token.empty()) startProfileRefresh();
  trayDeb_->Do(200ms, [this] { renderTray(); });
  return true;
}

// ---- sign-in --------------------------------------------------------------

void Client::onSignedIn(const api::LoginResponse& response, bool signup) {
  ensurePages();
  account_.SetToken(response.Data.Token);
  account_.SetAccountUsername(response.Data.Username);
  main_->SetAccountName(QString::fromStdString(response.Data.Username));
  saver_->SignedIn();
  saver_->SaveToken(response.Data.Token);
  // Comes after the token and both names are set, because the save takes the dashboard's snapshot
  // and the account name as they are now.
  saveSession(true);
  // Each sign-in starts with the side panel closed.
  main_->SetSidePanelOpen(false);
  gui_->fadeTo(Page::Main, signup ? Page::Register : Page::Login);

  // A snapshot of token and generation. The request uses this token even if the account changes
  // meanwhile, and the generation later shows whether it did.
  const app::Account::Session session = account_.Current();
  tasks_->Go([this, session, signup, ref = QPointer<QObject>(main_)](const base::Context& parent) {
    auto [ctx, cancel] = base::Context::WithTimeout(parent, app::kProfileAfterSignInTimeout);
    auto profile = newAPIClient().GetProfile(ctx, session.token);
    cancel();
    // Tests the parent and not ctx: a closing task group ends here, while a mere timeout goes on
    // to the UI thread, where the refresh loop still has to start.
    if (parent.Done()) return;
    app::UI(ref, [this, session, signup, profile = std::move(profile)] {
      // Drops an answer that belongs to an earlier sign-in. If the user logs out and another
      // account signs in during the fetch, the generations differ, and the old profile neither
      // appears nor starts a refresh.
      if (!account_.IsCurrent(session.generation)) return;
      if (!profile) {
        base::Log(signup ? "[WARN] signup profile fetch failed: %v" : "[WARN] login profile fetch failed: %v",
                  profile.error());
      } else {
        applyProfileResponse(*profile);
      }
      // Started after a failed fetch too, so that a later refresh can still bring the profile.
      startProfileRefresh();
    });
  });
}

// ---- profile --------------------------------------------------------------

void Client::applyProfileResponse(const api::ProfileResponse& response) {
  if (!main_) return;
  main_->ApplyProfileResponse(response, prefs_->LastConnectedServerID(account_.AccountUsername()));
  // Must follow ApplyProfileResponse, since the copy is taken from the dashboard.
  syncProfile();
  trayDeb_->Do(200ms, [this] { renderTray(); });
  saveSession(false);
}

void Client::startProfileRefresh() { refresher_->Start(); }

void Client::stopProfileRefresh() { refresher_->Stop(); }

void Client::showInfo(const QString& title, const QString& text) {
  auto* dialog = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, gui_->Window());
  // The box frees itself when closed, and open() returns at once, so callers go on without waiting
  // for the user.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

// ---- log-out --------------------------------------------------------------

void Client::Logout() {
  // The dashboard and the sign-up page are used below without null checks, so they must exist by
  // this point.
  ensurePages();
  if (flow_) flow_->Cancel();
  // The refresh stops before the account is cleared, so the loop is not left running on an empty
  // account.
  stopProfileRefresh();
  account_.Clear();
  main_->Clear();
  syncProfile();
  trayDeb_->Do(200ms, [this] { renderTray(); });
  saver_->Forget();
  login_->ClearPassword();
  signup_->ClearPasswords();
  shell::MainWindow* window = gui_->Window();
  // A fade already running would refuse a new one, so the switch waits for it to end.
  window->AfterFade([this, window] {
    // Log-out can come from the pricing page, for instance when its session expires. The fade
    // below leaves from the dashboard, so the dashboard is put in place of the pricing page first.
    if (QWidget* pricing = window->PageWidget(Page::Pricing); pricing && pricing->isVisible()) {
      pricing->hide();
      window->ShowOnly(Page::Main);
    }
    gui_->fadeTo(Page::Login, Page::Main);
  });
}

void Client::syncProfile() {
  std::lock_guard lock(profileMu_);
  // Reads the dashboard, so it belongs on the UI thread; the lock only guards against profileCopy
  // running elsewhere. Call it after each change to the dashboard's profile.
  profile_ = main_ ? main_->Profile() : std::nullopt;
}

std::optional<api::ProfileData> Client::profileCopy() const {
  std::lock_guard lock(profileMu_);
  return profile_;
}

// ---- connection -------------------------------------------------------------

void Client::buildConnection() {
  // The relay is made before the flow, which is given a reference to it. The flow also gets raw
  // pointers to the manager, selection and preferences, so all of these have to outlive it.
  relay_ = std::make_unique<StateRelay>(*this);
  connflow::FlowOptions flow;
  flow.Engine = mgr_.get();
  flow.Selection = selection_.get();
  flow.Prefs = prefs_.get();
  flow.AccountName = [this] { return account_.AccountUsername(); };
  // With presence turned off, the flow gets a callback that does nothing; otherwise the field
  // keeps its default.
  if (!options_.chatPresence) flow.Presence = [](const std::string&, const std::string&) {};
  flow_ = std::make_unique<connflow::ConnectionFlow>(std::move(flow), *relay_);
  prefWrites_ = std::make_shared<SerialWrites>(tasks_);

  QObject::connect(main_, &pages::Dashboard::powerPressed, main_, [this] {
    // Only Idle connects. A press in any other state, including a connection still being made,
    // asks for a disconnect.
    connectOrDisconnect(flow_->State() == app::ConnState::Idle, [this] {
      if (main_) main_->PowerActionFinished();
    });
  });
  QObject::connect(main_, &pages::Dashboard::dialogRequested, main_,
                   [this](const connflow::Dialog& dialog) { showDialog(dialog); });
  QObject::connect(main_, &pages::Dashboard::dnsChanged, main_,
                   [this](bool automatic, const QString& customList) {
                     // The values and the shared preferences pointer are copied into the write, so
                     // it does not depend on the page or this object when it runs later.
                     prefWrites_->Do([prefs = prefs_, automatic, list = customList.toStdString()] {
                       prefs->SetDNSAuto(automatic);
                       // Automatic keeps the last custom list for the next switch back.
                       if (!list.empty()) prefs->SetDNSCustomAddress(list);
                     });
                   });
  QObject::connect(main_, &pages::Dashboard::fallbackChanged, main_, [this](bool on) {
    prefWrites_->Do([prefs = prefs_, on] { prefs->SetTunDNSIranFallback(on); });
  });
  QObject::connect(main_, &pages::Dashboard::windowSizeRequested, main_,
                   [this](int width, int height) { gui_->setWindowSize(width, height); });
  QObject::connect(main_, &pages::Dashboard::websiteRequested, main_,
                   [this] { shell::openURL(QString::fromStdString(options_.settings.WebsiteURL)); });
  loadConnectionPreferences();

  appStore_ = appvpnwindow::AppListStore::New(
      prefs_, [mgr = mgr_.get()](const std::vector<std::string>& apps) { mgr->SetTunIncludeApps(apps); },
      tasks_);
  appStore_->Load();
  QObject::connect(main_, &pages::Dashboard::appVPNRequested, main_, [this] { openAppVPN(); });

  main_->SetStatusPanel(new statuspanel::UptimePanel());
  // The loop must exist and the panel must be set before startStatusLoop, which fetches the panel
  // back from the dashboard.
  uptime_ = std::make_unique<statuspanel::UptimeLoop>(
      tasks_, statuspanel::DefaultFetch(options_.settings, options_.settings.CAFile));
  startStatusLoop();
}

void Client::loadConnectionPreferences() {
  // The mode is not stored: every start connects in proxy mode.
  main_->SetMode(engine::Mode::Proxy);
  // The stored values are read on the task group to keep storage off the UI thread; the widgets
  // are changed only back on it.
  tasks_->Go([this, ref = QPointer<QObject>(main_)](const base::Context&) {
    const bool automatic = prefs_->DNSAuto();
    QString custom = QString::fromStdString(prefs_->DNSCustomAddress());
    const bool fallback = prefs_->TunDNSIranFallback();
    app::UI(ref, [this, automatic, custom, fallback] {
      main_->SetStoredDNS(automatic, custom);
      main_->SetDNSFallback(fallback);
    });
  });
}

void Client::connectOrDisconnect(bool connect, std::function<void()> finished) {
  if (connect) {
    flow_->Connect(selection_->CurrentID(), main_->Mode(), [finished](const base::Status&) {
      if (finished) finished();
    });
    return;
  }
  const bool started = flow_->Disconnect([finished](const base::Status&) {
    if (finished) finished();
  });
  // A Disconnect that did not start is reported here, so the dashboard's power action still ends.
  if (!started && finished) finished();
}

// The icon and the menu's enabled states follow every state.
void Client::onStateShown() { renderTray(); }

void Client::showDialog(const connflow::Dialog& dialog) {
  const bool error = dialog.kind == connflow::Dialog::Kind::Error;
  const QString title =
      error && dialog.title.empty() ? QMessageBox::tr("Error") : QString::fromStdString(dialog.title);
  auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, title,
                              QString::fromStdString(dialog.text), QMessageBox::Ok, gui_->Window());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// ---- subscription, App VPN, server status -------------------------------------

void Client::openPricing() {
  // A fade already running refuses the switch: the page is not opened.
  if (gui_->fadeTo(Page::Pricing, Page::Main)) pricing_->Open();
}

void Client::openAppVPN() {
  // The window is made once and opened again on later presses, so it keeps its state between them.
  if (!appWindow_) appWindow_ = std::make_unique<appvpnwindow::AppVPNWindow>(appStore_, tasks_);
  appWindow_->Open();
}

void Client::startStatusLoop() {
  // The cast relies on buildConnection having set an UptimePanel. This also runs after a language
  // switch, to re-label the panel.
  auto* panel = static_cast<statuspanel::UptimePanel*>(main_->StatusPanel());
  if (panel) panel->RetranslateUi();
  uptime_->Start(panel);
}

// ---- selection, session, tray ----------------------------------------------

void Client::saveSession(bool fallback) {
  // The snapshot comes from the dashboard, so without one there is nothing to save.
  if (main_) saver_->Save(main_->Snapshot(), account_.AccountUsername(), fallback);
}

// Rebuilds the whole menu from the server selection instead of the dashboard, so it works before
// the pages exist and also re-labels the entries after a language switch.
void Client::renderTray() {
  const app::TrayMenuModel model = app::buildTrayMenu(selection_->Snapshot());
  gui_->TrayIcon().SetConnected(selection_->State() == app::ConnState::Connected);
  std::vector<shell::TrayEntry> servers;
  for (const auto& server : model.servers) {
    servers.push_back(
        shell::TrayEntry::Action(server.id, QString::fromStdString(server.text), model.enabled.servers));
  }
  gui_->TrayIcon().SetMenu(shell::StandardTrayMenu(std::move(servers), model.enabled.select,
                                                   model.enabled.connect, model.enabled.disconnect));
}

void Client::onTrayAction(const std::string& id) {
  ensurePages();
  if (id == shell::kTrayConnect || id == shell::kTrayDisconnect) {
    const app::ConnState state = flow_->State();
    // The state is checked again because the menu may lag behind it: a Connect click that arrives
    // while a connection is already being made does nothing.
    if (id == shell::kTrayConnect && state == app::ConnState::Idle) connectOrDisconnect(true, {});
    if (id == shell::kTrayDisconnect && state == app::ConnState::Connected) connectOrDisconnect(false, {});
    return;
  }
  // The page reports the move through serverChosen, which saves it.
  main_->SelectServer(id);
}

// ---- language -------------------------------------------------------------

void Client::setLanguage(const std::string& code) {
  if (code == i18n::currentLanguage()) return;
  // A code that i18n refuses ends here, before it is stored or any page is touched.
  if (!i18n::setCurrentLanguage(code)) return;
  ensurePages();
  prefs_->SetLanguage(code);
  installQtTexts(code);
  gui_->Window()->AfterFade([this] {
    // Layouts are rebuilt before the texts are set, so the labels go into the final arrangement.
    rebuildLayoutsForLanguage();
    applyAllTranslations();
  });
}

void Client::rebuildLayoutsForLanguage() {
  login_->Relayout();
  signup_->Relayout();
  main_->RetranslateUi();
  pricing_->RetranslateUi();
  // Null until App VPN is first opened; the four pages above exist, because setLanguage calls
  // ensurePages first.
  if (appWindow_) appWindow_->RetranslateUi();
  // The panel re-labels itself in place; the loop keeps running for it.
  startStatusLoop();
}

void Client::applyAllTranslations() {
  // Only these two pages need a separate re-labelling step here; the dashboard and pricing page
  // were handled through RetranslateUi.
  login_->applyLoginTranslations();
  signup_->applySignupTranslations();
  renderTray();
}

entry::ControllerFactory NewControllerFactory() {
  return shell::NewControllerFactory([](bool diagnostic) -> std::unique_ptr<entry::Controller> {
    // Only the diagnostic flag comes from the entry; settings, store, refresh period and presence
    // keep the defaults in Options.
    Options options;
    options.diagnostic = diagnostic;
    return Client::New(std::move(options));
  });
}

}  // namespace korvane::client
