/*
 * Checks how a signed-in session is composed into a cache and saved to the keyring, the
 * preferences and a cache file. The first test works on plain data. The SessionSaver tests queue
 * work with SaveToken, Save and Forget, and must call Flush before they look at the results,
 * because the work runs on another thread. The recording keyring is shared between store and test:
 * it lists the calls made and can hold or refuse them to fix a certain moment.
 */
#include "gui/app/session_saver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/recording_keyring.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;
using testing::RecordingKeyring;

TEST(ComposeSessionCacheTest, LinksAreKeptOnceAndMissingPiecesComeFromThePreviousCacheOnlyWithFallback) {
  session::Cache previous;
  previous.Username = "old name";
  previous.AccountUsername = "alice";
  previous.Links = {"vless://old"};
  previous.SelectedName = "Old server";
  previous.SelectedID = "old-id";

  SessionSnapshot full{"Alice", "id-2", "Two", {"vless://1", "", "vless://2", "vless://1"}};
  auto exact = composeSessionCache(full, "alice", false, &previous);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->Links, (std::vector<std::string>{"vless://1", "vless://2"}));
  EXPECT_EQ(exact->Username, "Alice");
  EXPECT_EQ(exact->SelectedID, "id-2");

  // A dashboard without servers keeps the previous servers with fallback...
  SessionSnapshot empty;
  auto kept = composeSessionCache(empty, "", true, &previous);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Links, previous.Links);
  EXPECT_EQ(kept->Username, "old name");
  EXPECT_EQ(kept->SelectedName, "Old server");
  EXPECT_EQ(kept->SelectedID, "old-id");
  EXPECT_EQ(kept->AccountUsername, "alice");
  // ...and saves nothing without it.
  EXPECT_FALSE(composeSessionCache(empty, "alice", false, &previous));
  // Fallback is allowed here, but there is no previous cache to take links from, so there is
  // nothing to save.
  EXPECT_FALSE(composeSessionCache(empty, "alice", true, nullptr));

  // A selected id without a name does not mix with the previous cache's name.
  SessionSnapshot idOnly{"Alice", "id-9", "", {"vless://9"}};
  auto mixed = composeSessionCache(idOnly, "alice", true, &previous);
  EXPECT_EQ(mixed->SelectedName, "Old server");
  EXPECT_EQ(mixed->SelectedID, "id-9");
}

class SessionSaverTest : public ::testing::Test {
 protected:
  // The store gets the same keyring object that the test keeps, so what the saver writes can be
  // read back directly. Cache file and preferences both live under dir_.
  SessionSaverTest() {
    keyring_ = std::make_shared<RecordingKeyring>();
    store_.keyring = keyring_;
    store_.cachePath = [this] {
      return base::Result<std::filesystem::path>(dir_ / "Korvane/session-cache.json");
    };
    prefs_ = std::make_shared<Preferences>(dir_ / "prefs/preferences.ini");
  }
  bool cacheFileExists() const { return std::filesystem::exists(dir_ / "Korvane/session-cache.json"); }
  // Calls are recorded as the verb and the entry name, such as "set authToken", and must match in
  // full to be counted.
  std::size_t count(const std::string& call) const {
    auto calls = keyring_->Calls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
  }

  // Declared first and therefore destroyed last, after the members that use paths inside it.
  testsupport::TempDir dir_;
  std::shared_ptr<RecordingKeyring> keyring_;
  session::Store store_;
  std::shared_ptr<Preferences> prefs_;
  SessionSnapshot snapshot_{"Alice", "", "", {"vless://1"}};
};

TEST_F(SessionSaverTest, SavesRunInOrderOffTheCallingThread) {
  SessionSaver saver(store_, prefs_);
  saver.SaveToken("token-1");
  saver.Save(snapshot_, "alice", false);
  ASSERT_TRUE(saver.Flush(20s));

  // Keyring calls can block, for example on an unlock prompt, so none may happen on the thread
  // that called Save.
  for (auto id : keyring_->Threads()) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(keyring_->Value("authToken"), "token-1");
  EXPECT_TRUE(cacheFileExists());
  auto restored = loadSessionCache(store_, *prefs_);
  ASSERT_TRUE(restored) << restored.error().Message();
  EXPECT_EQ(restored->AccountUsername, "alice");
  // rfind with position 0 tests for a prefix: the preference copy has to start with the format
  // marker.
  EXPECT_EQ(prefs_->SessionCache().rfind("korvane-cache-v1:", 0), 0u);
  auto calls = keyring_->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "set authToken");

  // Forget is queued like the saves, so the deletions are certain to be done only after the next
  // Flush.
  saver.Forget();
  ASSERT_TRUE(saver.Flush(20s));
  EXPECT_FALSE(keyring_->Has("authToken"));
  EXPECT_FALSE(keyring_->Has("sessionCacheKey"));
  EXPECT_FALSE(cacheFileExists());
  EXPECT_EQ(prefs_->SessionCache(), "");
}

TEST_F(SessionSaverTest, LogOutDropsTheSavesStillQueued) {
  SessionSaver saver(store_, prefs_);
  keyring_->Hold();
  saver.Save(snapshot_, "alice", false);  // in progress, held in the keyring
  // Waits until the first save is inside the keyring and no longer queued. Otherwise Forget could
  // drop it as well, and the count of two below would not hold.
  ASSERT_TRUE(keyring_->WaitHeld());
  // Three more saves and a token now wait behind the held one; Forget has to discard all four.
  for (int i = 0; i < 3; ++i) saver.Save(snapshot_, "alice", false);
  saver.SaveToken("late-token");
  saver.Forget();
  keyring_->Release();
  ASSERT_TRUE(saver.Flush(20s));

  // One save ran (it seals twice: preference copy and file), then the deletions.
  EXPECT_EQ(count("get sessionCacheKey"), 2u);
  EXPECT_EQ(count("set authToken"), 0u);
  // The deletion comes last, so the save that was already running cannot leave a new key behind
  // after log-out.
  EXPECT_EQ(keyring_->Calls().back(), "delete sessionCacheKey");
  EXPECT_FALSE(cacheFileExists());
  EXPECT_EQ(prefs_->SessionCache(), "");
  EXPECT_FALSE(keyring_->Has("authToken"));
}

TEST_F(SessionSaverTest, ARefusedKeyringIsNotAskedAgainUntilTheNextSignIn) {
  testsupport::LogCapture log;
  SessionSaver saver(store_, prefs_);
  keyring_->Refuse(true);
  saver.Save(snapshot_, "alice", false);
  ASSERT_TRUE(saver.Flush(20s));
  EXPECT_TRUE(saver.KeyringRefused());
  // The baseline after the first refusal. Five more saves and a token must not add a call to it,
  // nor a second line to the log.
  std::size_t asked = keyring_->Calls().size();
  EXPECT_GT(asked, 0u);

  for (int i = 0; i < 5; ++i) saver.Save(snapshot_, "alice", true);
  saver.SaveToken("token");
  ASSERT_TRUE(saver.Flush(20s));
  EXPECT_EQ(keyring_->Calls().size(), asked);
  EXPECT_EQ(log.Count("keyring refused"), 1u);

  // The user unlocks it at the next sign-in.
  keyring_->Refuse(false);
  // The refusal is remembered in the saver, so unlocking the keyring alone is not enough; SignedIn
  // makes it ask again.
  saver.SignedIn();
  saver.SaveToken("token-2");
  saver.Save(snapshot_, "alice", false);
  ASSERT_TRUE(saver.Flush(20s));
  EXPECT_FALSE(saver.KeyringRefused());
  EXPECT_EQ(keyring_->Value("authToken"), "token-2");
  EXPECT_TRUE(cacheFileExists());
}

TEST_F(SessionSaverTest, LogOutAfterARefusalStillRemovesTheTokenAndTheFile) {
  SessionSaver saver(store_, prefs_);
  saver.SaveToken("token-1");
  saver.Save(snapshot_, "alice", false);
  ASSERT_TRUE(saver.Flush(20s));
  ASSERT_TRUE(cacheFileExists());
  keyring_->Refuse(true);
  saver.Save(snapshot_, "alice", false);
  ASSERT_TRUE(saver.Flush(20s));
  ASSERT_TRUE(saver.KeyringRefused());

  keyring_->ClearCalls();
  saver.Forget();
  ASSERT_TRUE(saver.Flush(20s));
  // Log-out asks for the token's deletion even after a refusal, but once that is refused too it
  // does not go on to the cache key. The file and the preference copy need no keyring and are
  // removed all the same.
  EXPECT_EQ(keyring_->Calls(), std::vector<std::string>{"delete authToken"});
  EXPECT_FALSE(cacheFileExists());
  EXPECT_EQ(prefs_->SessionCache(), "");
}

// The decision rests on the message text, so a prefix like "save cache key: " does not hide a
// refusal. An absent service or a missing entry is a different failure and must not silence the
// keyring.
TEST(KeyringRefusalTest, LockedAndDismissedCountAsRefusals) {
  EXPECT_TRUE(isKeyringRefusal(base::Error("Cannot create an item in a locked collection")));
  EXPECT_TRUE(isKeyringRefusal(base::Error("save cache key: Prompt dismissed")));
  EXPECT_FALSE(isKeyringRefusal(base::Error("The name org.freedesktop.secrets was not provided")));
  EXPECT_FALSE(isKeyringRefusal(base::Error("secret not found in keyring")));
}

}  // namespace
}  // namespace korvane::app
