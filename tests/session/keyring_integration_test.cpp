#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <map>

#include "session/cache.hpp"
#include "support/account_keyring.hpp"
#include "support/temp_dir.hpp"

// GIO keeps a few bytes of its bus set-up for the life of the process; the
// leak checker of sanitizer builds would report them at exit. GLib has no
// frame pointers, so the slow unwinder is needed to see GIO in the stack.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgio-2.0.so\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace korvane::session {
namespace {

using testsupport::PrivateKeyring;
using testsupport::ScopedSessionBus;

// Points this process's session bus at a private one for one test. The bus
// connection is held with exit-on-close off, so that stopping the bus at the
// end does not end the test process, and libsecret's cached service is
// dropped before the bus goes away.
class KeyringTest : public ::testing::Test {
 protected:
  void start(PrivateKeyring::Mode mode) {
    keyring_ = std::make_unique<PrivateKeyring>(mode);
    ASSERT_FALSE(keyring_->Address().empty()) << keyring_->Error();
    env_ = std::make_unique<ScopedSessionBus>(keyring_->Address());
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus_, nullptr);
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    store_.keyring = NewSecretServiceKeyring();
    store_.cachePath = [this] {
      return base::Result<std::filesystem::path>(dir_.Path() / "Korvane/cache.json");
    };
  }
  void TearDown() override {
    secret_service_disconnect();
    keyring_.reset();
    env_.reset();
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  std::string lookup(const std::string& entry) {
    std::string out;
    EXPECT_EQ(keyring_->Run({"secret-tool", "lookup", "service", "Korvane", "username", entry}, &out), 0);
    return out;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<PrivateKeyring> keyring_;
  std::unique_ptr<ScopedSessionBus> env_;
  GDBusConnection* bus_ = nullptr;
  Store store_;
};

TEST_F(KeyringTest, TokenAndCacheKeyLiveInTheRealKeyring) {
  start(PrivateKeyring::Mode::WithKeyring);
  EXPECT_TRUE(store_.LoadToken().error().Is(ErrNotFound()));
  ASSERT_TRUE(store_.SaveToken("first-token"));
  ASSERT_TRUE(store_.SaveToken("second-token"));  // replaces, does not add
  auto token = store_.LoadToken();
  ASSERT_TRUE(token) << token.error().Message();
  EXPECT_TRUE(*token == "second-token");
  EXPECT_TRUE(lookup("authToken") == "second-token");

  // Exactly the two attributes and the label, with no schema attribute.
  std::string items;
  ASSERT_EQ(keyring_->Run({"secret-tool", "search", "--all", "--unlock", "service", "Korvane"}, &items, true),
            0);
  EXPECT_NE(items.find("label = Password for 'authToken' on 'Korvane'"), std::string::npos) << items;
  EXPECT_NE(items.find("attribute.service = Korvane"), std::string::npos) << items;
  EXPECT_NE(items.find("attribute.username = authToken"), std::string::npos) << items;
  EXPECT_EQ(items.find("attribute.", items.find("attribute.username") + 1), std::string::npos) << items;
  // One item, in the login collection.
  std::string paths;
  ASSERT_EQ(keyring_->Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                           "/org/freedesktop/secrets/collection/login", "org.freedesktop.DBus.Properties.Get",
                           "string:org.freedesktop.Secret.Collection", "string:Items"},
                          &paths),
            0);
  auto first = paths.find("/org/freedesktop/secrets/collection/login/");
  ASSERT_NE(first, std::string::npos) << paths;
  EXPECT_EQ(paths.find("/org/freedesktop/secrets/collection/login/", first + 1), std::string::npos) << paths;
  // The item's attribute list as the service stores it: our two attributes;
  // gnome-keyring may add its own generic item type, never a schema of ours.
  std::string item = paths.substr(first, paths.find('"', first) - first);
  std::string attrs;
  ASSERT_EQ(keyring_->Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets", item,
                           "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Item",
                           "string:Attributes"},
                          &attrs),
            0);
  std::map<std::string, std::string> stored;
  for (std::size_t at = attrs.find("dict entry("); at != std::string::npos;
       at = attrs.find("dict entry(", at + 1)) {
    auto k1 = attrs.find('"', at), k2 = attrs.find('"', k1 + 1);
    auto v1 = attrs.find('"', k2 + 1), v2 = attrs.find('"', v1 + 1);
    stored[attrs.substr(k1 + 1, k2 - k1 - 1)] = attrs.substr(v1 + 1, v2 - v1 - 1);
  }
  if (auto type = stored.find("xdg:schema"); type != stored.end()) {
    EXPECT_EQ(type->second, "org.freedesktop.Secret.Generic");
    stored.erase(type);
  }
  EXPECT_EQ(stored, (std::map<std::string, std::string>{{"service", "Korvane"}, {"username", "authToken"}}))
      << attrs;

  Cache c;
  c.Username = "alice";
  c.Links = {"vless://u@h:1#A"};
  ASSERT_TRUE(store_.SaveCache(c));
  std::string key = lookup("sessionCacheKey");
  EXPECT_EQ(key.size(), 43u);
  auto loaded = store_.LoadCache();
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->Links, c.Links);

  // A key removed behind our back: the next load fails and makes a new key.
  ASSERT_EQ(keyring_->Run({"secret-tool", "clear", "service", "Korvane", "username", "sessionCacheKey"}), 0);
  EXPECT_FALSE(store_.LoadCache());
  EXPECT_NE(lookup("sessionCacheKey"), key);

  // Logout: no token, no key, no file.
  ASSERT_TRUE(store_.DeleteToken());
  ASSERT_TRUE(store_.DeleteCache());
  std::string left;
  keyring_->Run({"secret-tool", "search", "--all", "service", "Korvane"}, &left, true);
  EXPECT_EQ(left.find("attribute."), std::string::npos) << left;
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "Korvane/cache.json"));
}

TEST_F(KeyringTest, NoKeyringServiceFailsEverySave) {
  start(PrivateKeyring::Mode::BusOnly);
  Cache c;
  c.Username = "alice";
  c.Links = {"vless://u@h:1#A"};
  auto st = store_.SaveCache(c);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message().rfind("save cache key: ", 0), 0u) << st.error().Message();
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "Korvane/cache.json"));
  auto token = store_.LoadToken();
  ASSERT_FALSE(token);
  EXPECT_FALSE(token.error().Is(ErrNotFound()));
}

}  // namespace
}  // namespace korvane::session
