// The whole window in process on Qt's offscreen platform, against the
// development service and gnome-keyring on a private session bus.
#pragma once

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "devservice/server.hpp"
#include "gui/client/client.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/pages_auth/login_page.hpp"
#include "gui/shell/window.hpp"
#include "session/keyring.hpp"
#include "support/account_keyring.hpp"
#include "support/qt_pump.hpp"
#include "support/temp_dir.hpp"

namespace korvane::client::testing {

// Set by the integration main when the process runs in its own network
// namespace (as root): only then may a test make a tunnel.
extern bool gPrivateNetwork;

using testsupport::pumpFor;
using testsupport::pumpUntil;

inline devservice::Fault answer(int status, std::string body = "{}") {
  devservice::Fault fault;
  fault.Status = status;
  fault.Body = std::move(body);
  return fault;
}

class ClientTest : public ::testing::Test {
 protected:
  // One bus and keyring for the whole suite: GLib and Qt each keep their
  // session bus connection for the life of the process.
  static void SetUpTestSuite() {
    keyring_ = new testsupport::PrivateKeyring();
    if (keyring_->Address().empty()) return;
    env_ = new testsupport::ScopedSessionBus(keyring_->Address());
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_ != nullptr) g_dbus_connection_set_exit_on_close(bus_, FALSE);
  }
  static void TearDownTestSuite() {
    secret_service_disconnect();
    delete keyring_;
    delete env_;
    if (bus_ != nullptr) g_object_unref(bus_);
    keyring_ = nullptr;
    env_ = nullptr;
    bus_ = nullptr;
  }

  void SetUp() override {
    (void)i18n::setCurrentLanguage("fa");
    ASSERT_FALSE(keyring_->Address().empty()) << keyring_->Error();
    ASSERT_NE(bus_, nullptr);

    devservice::Options options;
    options.CertDir = dir_ / "certs";
    std::filesystem::create_directories(options.CertDir);
    options.SeedFile = KORVANE_TEST_DATA_DIR "/seed.json";
    auto started = devservice::Server::Start(options);
    ASSERT_TRUE(started) << started.error().Message();
    service_ = std::move(*started);

    store_.keyring = session::NewSecretServiceKeyring();
    store_.cachePath = [this] {
      return base::Result<std::filesystem::path>(dir_ / "Korvane/session-cache.json");
    };
  }
  void TearDown() override {
    client_.reset();
    (void)store_.DeleteToken();
    (void)i18n::setCurrentLanguage("fa");
  }

  Options options(const std::string& backend = {}) {
    static std::atomic<int> n{0};
    Options o;
    o.settings = buildinfo::Compiled();
    o.settings.BackendURL = backend.empty() ? service_->BaseURL() : backend;
    o.settings.CAFile = service_->CAFile().string();
    // Nothing leaves the machine: the other origins are a port nobody serves.
    o.settings.ReleaseAPIBase = "https://127.0.0.1:9";
    o.settings.StatusMetricsURL = "https://127.0.0.1:9";
    o.settings.AppID = "net.korvane.test.client";
    o.settings.SingleInstanceID =
        "net.korvane.test.client." + std::to_string(::getpid()) + "." + std::to_string(n++);
    o.preferencesFile = dir_ / "prefs/preferences.ini";
    o.store = store_;
    o.chatPresence = false;
    return o;
  }

  // Runs the window's event loop with body inside it, then quits.
  void run(Options o, const std::function<void(Client&)>& body) {
    client_ = Client::New(std::move(o));
    QTimer::singleShot(0, [this, body] {
      body(*client_);
      client_->GUI().Quit();
    });
    client_->Run();
  }

  std::size_t requests(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& r : service_->Requests()) count += r.Path == path ? 1 : 0;
    return count;
  }

  void storeSession(const std::string& token) {
    if (!token.empty()) {
      ASSERT_TRUE(store_.SaveToken(token));
    }
    session::Cache cache;
    cache.Username = "Cached Alice";
    cache.AccountUsername = "alice";
    cache.Links = {"vless://0b1c3a3e-0000-4000-8000-000000000001@c.example.test:443?type=tcp#Cached"};
    ASSERT_TRUE(store_.SaveCache(cache));
  }
  std::string storedToken() {
    auto token = store_.LoadToken();
    return token ? *token : std::string();
  }

  // Signs in as the seeded account from the sign-in page.
  static void signIn(Client& c) {
    pages::LoginPage* login = c.LoginPage();
    login->UsernameEntry()->setText("alice");
    login->PasswordEntry()->setText("alicepass1");
    QTest::keyClick(login->PasswordEntry(), Qt::Key_Return);
  }

  static bool onPage(Client& client, shell::Page page) {
    shell::MainWindow* window = client.GUI().Window();
    QWidget* widget = window->PageWidget(page);
    return widget && widget->isVisible() && !window->Animating();
  }
  static QList<QMessageBox*> dialogs(Client& client) {
    return client.GUI().Window()->findChildren<QMessageBox*>();
  }

  testsupport::TempDir dir_;
  static inline testsupport::PrivateKeyring* keyring_ = nullptr;
  static inline testsupport::ScopedSessionBus* env_ = nullptr;
  static inline GDBusConnection* bus_ = nullptr;
  std::unique_ptr<devservice::Server> service_;
  session::Store store_;
  std::unique_ptr<Client> client_;
};

}  // namespace korvane::client::testing
