/*
 * Checks that preferences survive in their INI file, by writing through one store, destroying it
 * and reading through a second one on the same path. Further tests cover the accepted language
 * codes, the key under which each account's last server is kept, the default file location and
 * writes from several threads.
 */
#include "gui/app/preferences.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "api/config_items.hpp"
#include "support/temp_dir.hpp"

namespace korvane::app {
namespace {

constexpr const char* kLinkA =
    "vless://0b1c3a3e-0000-4000-8000-000000000001@a.example.test:443?type=tcp&security=tls#A";
constexpr const char* kLinkB =
    "vless://0b1c3a3e-0000-4000-8000-000000000001@b.example.test:443?type=tcp&security=tls#B";

// Every test gets a fresh fixture and so its own directory. The file lies in a subfolder that the
// fixture does not create, which leaves that to the store.
class PreferencesTest : public ::testing::Test {
 protected:
  std::unique_ptr<Preferences> open() { return std::make_unique<Preferences>(dir_ / "app/preferences.ini"); }
  testsupport::TempDir dir_;
};

TEST_F(PreferencesTest, ValuesOutliveTheStoreAndMissingOnesHaveTheirDefaults) {
  auto fresh = open();
  EXPECT_EQ(fresh->Language(), "fa");
  EXPECT_TRUE(fresh->DNSAuto());
  EXPECT_TRUE(fresh->TunDNSIranFallback());
  EXPECT_EQ(fresh->DNSCustomAddress(), "");
  EXPECT_EQ(fresh->AppVPNApps(), "");
  EXPECT_EQ(fresh->SessionCache(), "");

  // Texts with the INI format's own separators come back exactly.
  const std::string apps = "firefox\n/usr/bin/curl, telegram-desktop;\n  \"quoted\" = x\n";
  fresh->SetLanguage("ar");
  fresh->SetDNSAuto(false);
  fresh->SetTunDNSIranFallback(false);
  fresh->SetDNSCustomAddress("1.1.1.1, 8.8.8.8");
  fresh->SetAppVPNApps(apps);
  fresh->SetSessionCache("korvane-cache-v1:abc/def+ghi");
  // The first store is gone before the second opens, so the values read below can come only from
  // the file.
  fresh.reset();

  auto again = open();
  EXPECT_EQ(again->Language(), "ar");
  EXPECT_FALSE(again->DNSAuto());
  EXPECT_FALSE(again->TunDNSIranFallback());
  EXPECT_EQ(again->DNSCustomAddress(), "1.1.1.1, 8.8.8.8");
  EXPECT_EQ(again->AppVPNApps(), apps);
  EXPECT_EQ(again->SessionCache(), "korvane-cache-v1:abc/def+ghi");
  EXPECT_EQ(again->LastError(), "");
}

TEST_F(PreferencesTest, OnlyTheSixLanguagesAreTakenFromTheStore) {
  auto prefs = open();
  // These run on a fresh store, so the "fa" read back is the default. Codes must match exactly:
  // "EN" and " en" are refused although "en" is accepted.
  for (const char* code : {"it", "", "EN", "fa_IR", " en"}) {
    prefs->SetLanguage(code);
    EXPECT_EQ(prefs->Language(), "fa") << '"' << code << '"';
  }
  for (const char* code : {"fa", "en", "de", "ar", "zh", "ru"}) {
    prefs->SetLanguage(code);
    EXPECT_EQ(prefs->Language(), code);
  }
}

TEST_F(PreferencesTest, EachAccountKeepsItsOwnLastServerWhateverTheCaseAndSpacesOfItsName) {
  // The key is written out rather than computed because it is part of the stored format: with
  // another derivation, servers saved under the old keys would no longer be found.
  EXPECT_EQ(lastConnectedServerPreferenceKey("alice"),
            "server.last_connected.2bd806c97f0e00af1a1fc3328fa763a9269723c8db8fac4f93af71db186d6e90");
  // Case and surrounding white space do not count, and a name of nothing but white space has no
  // key.
  EXPECT_EQ(lastConnectedServerPreferenceKey("  Alice\t"), lastConnectedServerPreferenceKey("alice"));
  EXPECT_EQ(lastConnectedServerPreferenceKey(" \n"), "");

  auto prefs = open();
  prefs->SaveLastConnectedServer("Alice", kLinkA);
  prefs->SaveLastConnectedServer("bob", kLinkB);
  prefs.reset();
  prefs = open();
  EXPECT_EQ(prefs->LastConnectedServerID(" ALICE "), api::StableConfigID(kLinkA));
  EXPECT_EQ(prefs->LastConnectedServerID("bob"), api::StableConfigID(kLinkB));
  EXPECT_EQ(prefs->LastConnectedServerID("carol"), "");

  // No name or no id stores nothing.
  prefs->SaveLastConnectedServer("", kLinkA);
  EXPECT_EQ(prefs->LastConnectedServerID(""), "");
  // A text that yields no id leaves the earlier entry alone, so alice still has link A.
  prefs->SaveLastConnectedServer("alice", "not a link");
  EXPECT_EQ(prefs->LastConnectedServerID("alice"), api::StableConfigID(kLinkA));
}

TEST_F(PreferencesTest, TheDefaultFileIsNamedByTheApplicationUnderTheConfigurationDirectory) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  std::string saved = old != nullptr ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
  auto path = defaultPreferencesPath("org.example.korvane");
  // The environment is restored before the first assertion, since a failing ASSERT returns at once
  // and would leave later tests with this directory. A variable that was unset is removed again,
  // not set to empty.
  if (old != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, dir_.Path() / "org.example.korvane" / "preferences.ini");

  Preferences prefs(*path);
  prefs.SetLanguage("de");
  // The store is still open here, so the file must appear on the set itself and not on
  // destruction.
  EXPECT_TRUE(std::filesystem::exists(*path));
}

TEST_F(PreferencesTest, WritersOnSeveralThreadsAllLand) {
  auto prefs = open();
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      // The last pass has i = 19, which is odd, so each user must end with link B. Every thread
      // writes its own user, which makes the result independent of how the threads interleave.
      for (int i = 0; i < 20; ++i) {
        prefs->SaveLastConnectedServer("user" + std::to_string(t), i % 2 == 0 ? kLinkA : kLinkB);
        (void)prefs->Language();
      }
    });
  }
  for (auto& w : writers) w.join();
  prefs.reset();
  prefs = open();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(prefs->LastConnectedServerID("user" + std::to_string(t)), api::StableConfigID(kLinkB));
}

}  // namespace
}  // namespace korvane::app
