#include "session/cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "base/base64.hpp"
#include "fake_keyring.hpp"
#include "session/cipher.hpp"
#include "support/temp_dir.hpp"

namespace korvane::session {
namespace {

using testing::FakeKeyring;

class CacheTest : public ::testing::Test {
 protected:
  CacheTest() {
    keyring = std::make_shared<FakeKeyring>();
    store.keyring = keyring;
    store.cachePath = [this] { return base::Result<std::filesystem::path>(file()); };
  }
  std::filesystem::path file() const { return dir.Path() / "cfg" / "Korvane" / "session-cache.json"; }
  std::string key() const { return keyring->entries.at({"Korvane", "sessionCacheKey"}); }

  static Cache sample() {
    Cache c;
    c.Username = "alice@example.test";
    c.AccountUsername = "alice";
    c.Links = {"vless://u@h:1#A", "vless://u@h:2#B"};
    c.SelectedName = "B";
    c.SelectedID = std::string(64, 'a');
    return c;
  }

  testsupport::TempDir dir;
  std::shared_ptr<FakeKeyring> keyring;
  Store store;
};

TEST_F(CacheTest, SaveAndLoadRoundTrip) {
  Cache c = sample();
  auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(store.SaveCache(c));
  EXPECT_GE(c.UpdatedAt, before);

  std::string text = testsupport::ReadFile(file());
  EXPECT_TRUE(text.starts_with("korvane-cache-v1:"));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find("alice"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(file().parent_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // nonce + ciphertext + tag, unpadded standard base64
  auto raw = base::Base64Decode(text.substr(17), kStoredBase64);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->size(), 12 + cacheJSON(c).size() + 16);
  EXPECT_EQ(key().size(), 43u);

  auto loaded = store.LoadCache();
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(*loaded, c);  // time survives to the nanosecond
}

TEST_F(CacheTest, AWiderExistingFileBecomesOwnerOnly) {
  std::filesystem::create_directories(file().parent_path());
  { std::ofstream(file()) << "old"; }
  ASSERT_EQ(chmod(file().c_str(), 0644), 0);
  Cache c = sample();
  ASSERT_TRUE(store.SaveCache(c));
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CacheTest, JSONHasFixedMembersAndLocalOffset) {
  Cache c;
  c.Username = "x<y";
  c.UpdatedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)) +
                std::chrono::milliseconds(250);
  const char* oldTZ = std::getenv("TZ");
  std::string saved = oldTZ ? oldTZ : "";
  setenv("TZ", "Asia/Tehran", 1);
  tzset();
  std::string json = cacheJSON(c);
  if (oldTZ) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(json, R"({"username":"x\u003cy","links":[],"updatedAt":"2026-01-01T03:30:00.25+03:30"})");
  auto back = parseCacheJSON(json);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(back->UpdatedAt, c.UpdatedAt);
  EXPECT_FALSE(parseCacheJSON(R"({"username":"a","updatedAt":"yesterday"})"));
  EXPECT_FALSE(parseCacheJSON(R"({"username":1})"));
}

TEST_F(CacheTest, PlainFileIsMigrated) {
  std::filesystem::create_directories(file().parent_path());
  dir.Write("cfg/Korvane/session-cache.json",
            R"({"USERNAME":"bob","links":["vless://u@h:1#A"],"selectedId":"id-1","extra":true,)"
            R"("updatedAt":"2025-05-01T10:00:00Z"})"
            "\n");
  auto loaded = store.LoadCache();
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->Username, "bob");
  EXPECT_EQ(loaded->SelectedID, "id-1");
  std::string text = testsupport::ReadFile(file());
  ASSERT_TRUE(text.starts_with("korvane-cache-v1:"));
  auto again = store.LoadCache();
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(again->Links, loaded->Links);
  EXPECT_GT(again->UpdatedAt, loaded->UpdatedAt);  // renewed by the rewrite
}

TEST_F(CacheTest, IncompleteOrDamagedFilesFail) {
  std::filesystem::create_directories(file().parent_path());
  EXPECT_FALSE(store.LoadCache());  // missing file

  dir.Write("cfg/Korvane/session-cache.json", R"({"username":"","links":["vless://u@h:1"]})");
  auto noName = store.LoadCache();
  ASSERT_FALSE(noName);
  EXPECT_EQ(noName.error().Message(), "empty session cache");
  // The same record is still readable as such (the preference copy takes it).
  auto record = store.UnmarshalCache(R"({"username":"","links":["vless://u@h:1"]})");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Links.size(), 1u);

  Cache c = sample();
  ASSERT_TRUE(store.SaveCache(c));
  std::string text = testsupport::ReadFile(file());
  text[text.size() - 5] = text[text.size() - 5] == 'A' ? 'B' : 'A';
  dir.Write("cfg/Korvane/session-cache.json", text);
  auto damaged = store.LoadCache();
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().Is(ErrAuthentication())) << damaged.error().Message();

  auto tooShort = store.UnmarshalCache("korvane-cache-v1:" + base::Base64Encode("0123456789", kStoredBase64));
  ASSERT_FALSE(tooShort);
  EXPECT_EQ(tooShort.error().Message(), "encrypted cache too short");
  EXPECT_FALSE(store.UnmarshalCache("korvane-cache-v1:not*base64"));
  EXPECT_FALSE(store.UnmarshalCache("not json"));
}

TEST_F(CacheTest, LostKeyFailsOnceThenANewKeyWorks) {
  Cache c = sample();
  ASSERT_TRUE(store.SaveCache(c));
  std::string oldKey = key();
  keyring->entries.erase({"Korvane", "sessionCacheKey"});

  auto lost = store.LoadCache();
  ASSERT_FALSE(lost);
  EXPECT_TRUE(lost.error().Is(ErrAuthentication()));
  ASSERT_EQ(key().size(), 43u);  // a new key was made
  EXPECT_NE(key(), oldKey);

  ASSERT_TRUE(store.SaveCache(c));
  EXPECT_TRUE(store.LoadCache());

  // A key entry that does not decode to 32 bytes is replaced as well.
  keyring->entries[{"Korvane", "sessionCacheKey"}] = base::Base64Encode("short", kStoredBase64);
  EXPECT_FALSE(store.LoadCache());
  EXPECT_EQ(base::Base64Decode(key(), kStoredBase64)->size(), 32u);
}

TEST_F(CacheTest, EachEncryptionHasItsOwnNonce) {
  Cache c = sample();
  auto a = store.MarshalCache(c);
  auto b = store.MarshalCache(c);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*store.UnmarshalCache("  " + *a + "\n"), *store.UnmarshalCache(*b));
}

TEST_F(CacheTest, UnreachableKeyringFailsSaving) {
  keyring->down = true;
  Cache c = sample();
  auto st = store.SaveCache(c);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "save cache key: keyring unavailable");
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_FALSE(store.LoadToken());
}

TEST_F(CacheTest, DeleteRemovesFileAndKey) {
  Cache c = sample();
  ASSERT_TRUE(store.SaveCache(c));
  ASSERT_TRUE(store.DeleteCache());
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(keyring->entries.count({"Korvane", "sessionCacheKey"}), 0u);
  EXPECT_TRUE(store.DeleteCache());  // nothing left: still fine
}

TEST_F(CacheTest, TokenEntry) {
  EXPECT_TRUE(store.LoadToken().error().Is(ErrNotFound()));
  ASSERT_TRUE(store.SaveToken("tok"));
  EXPECT_TRUE(*store.LoadToken() == "tok");
  ASSERT_TRUE(store.DeleteToken());
  EXPECT_FALSE(store.LoadToken());
}

TEST(DefaultCacheFilePath, FollowsXDGConfigHome) {
  const char* oldXDG = std::getenv("XDG_CONFIG_HOME");
  std::string saved = oldXDG ? oldXDG : "";
  setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
  auto withXDG = defaultCacheFilePath();
  unsetenv("XDG_CONFIG_HOME");
  auto withHome = defaultCacheFilePath();
  if (oldXDG) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  ASSERT_TRUE(withXDG && withHome);
  EXPECT_EQ(*withXDG, "/tmp/xdg-test/Korvane/session-cache.json");
  EXPECT_EQ(*withHome, std::filesystem::path(std::getenv("HOME")) / ".config/Korvane/session-cache.json");
}

}  // namespace
}  // namespace korvane::session
