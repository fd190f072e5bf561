#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "gui/app/session_saver.hpp"
#include "support/account_keyring.hpp"
#include "support/temp_dir.hpp"

// GIO keeps a few bytes of its bus set-up for the life of the process; the
// leak checker of sanitizer builds would report them at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgio-2.0.so\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace korvane::app {
namespace {

using namespace std::chrono_literals;

// The saver against gnome-keyring on a private session bus. The bus
// connection is held with exit-on-close off so that stopping the bus does not
// end the test, and libsecret's cached service is dropped before it goes.
class SessionSaverKeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyring_ = std::make_unique<testsupport::PrivateKeyring>();
    ASSERT_FALSE(keyring_->Address().empty()) << keyring_->Error();
    env_ = std::make_unique<testsupport::ScopedSessionBus>(keyring_->Address());
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus_, nullptr);
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    store_.keyring = session::NewSecretServiceKeyring();
    store_.cachePath = [this] {
      return base::Result<std::filesystem::path>(dir_ / "Korvane/session-cache.json");
    };
    prefs_ = std::make_shared<Preferences>(dir_ / "prefs/preferences.ini");
  }
  void TearDown() override {
    secret_service_disconnect();
    keyring_.reset();
    env_.reset();
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  std::string lookup(const std::string& entry) {
    std::string out;
    keyring_->Run({"secret-tool", "lookup", "service", "Korvane", "username", entry}, &out);
    return out;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::PrivateKeyring> keyring_;
  std::unique_ptr<testsupport::ScopedSessionBus> env_;
  GDBusConnection* bus_ = nullptr;
  session::Store store_;
  std::shared_ptr<Preferences> prefs_;
};

TEST_F(SessionSaverKeyringTest, ASignedInSessionIsStoredAndLogOutLeavesNothing) {
  SessionSaver saver(store_, prefs_);
  saver.SignedIn();
  saver.SaveToken("token-alice");
  saver.Save(SessionSnapshot{"Alice", "", "", {"vless://a", "vless://a", "vless://b"}}, "alice", false);
  ASSERT_TRUE(saver.Flush(60s));

  EXPECT_EQ(lookup("authToken"), "token-alice");
  EXPECT_EQ(lookup("sessionCacheKey").size(), 43u);
  auto restored = loadSessionCache(store_, *prefs_);
  ASSERT_TRUE(restored) << restored.error().Message();
  EXPECT_EQ(restored->Links, (std::vector<std::string>{"vless://a", "vless://b"}));
  // The preference copy opens on its own as well.
  auto copy = store_.UnmarshalCache(prefs_->SessionCache());
  ASSERT_TRUE(copy) << copy.error().Message();
  EXPECT_EQ(copy->Username, "Alice");

  saver.Forget();
  ASSERT_TRUE(saver.Flush(60s));
  EXPECT_EQ(lookup("authToken"), "");
  EXPECT_EQ(lookup("sessionCacheKey"), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Korvane/session-cache.json"));
  EXPECT_EQ(prefs_->SessionCache(), "");
  EXPECT_FALSE(saver.KeyringRefused());
}

}  // namespace
}  // namespace korvane::app
