#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

#include "discord/presence.hpp"
#include "fake_chat_client.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace korvane::discord {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeChatClient;
using testsupport::LogCapture;
using testsupport::TempDir;

// A clock the test moves by hand.
struct ManualClock {
  std::mutex mu;
  std::chrono::system_clock::time_point now{std::chrono::seconds(1767000000)};
  std::chrono::system_clock::time_point Now() {
    std::lock_guard lock(mu);
    return now;
  }
  void Advance(std::chrono::seconds d) {
    std::lock_guard lock(mu);
    now += d;
  }
};

// A private XDG_RUNTIME_DIR; the client dials for real but never reaches
// outside it (a chat client running on this machine stays out of the test).
class PresenceTest : public ::testing::Test {
 protected:
  Options options(std::map<std::string, std::string> env = {}) {
    env.emplace("XDG_RUNTIME_DIR", runtime_.Path().string());
    env.emplace("KORVANE_DISCORD_CLIENT_ID", "4242");
    Options o;
    o.Getenv = [env](const std::string& name) -> std::optional<std::string> {
      const auto it = env.find(name);
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    o.Dial = [this](const std::string& path, std::chrono::milliseconds timeout) -> base::Result<int> {
      ++dials_;
      if (fs::path(path).parent_path() != runtime_.Path()) return base::Fail("outside the test");
      return dialUnix(path, timeout);
    };
    o.Now = [clock = clock_] { return clock->Now(); };
    o.ResendPeriod = 1h;
    o.DefaultClientID = "777";
    o.WebsiteURL = "https://site.example";
    return o;
  }
  fs::path socket(int n = 0) const { return runtime_ / ("discord-ipc-" + std::to_string(n)); }

  TempDir runtime_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::atomic<int> dials_{0};
};

TEST_F(PresenceTest, HandshakeThenActivity) {
  FakeChatClient chat(socket(3));  // the first free number is not always 0
  LogCapture log;
  client c(options());
  c.start();
  clock_->Advance(5s);
  c.setActivity("Connected", "Frankfurt");
  ASSERT_TRUE(chat.WaitFrames(3));

  const auto frames = chat.Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].Opcode, 0u);
  EXPECT_EQ(frames[0].JSON(), (nlohmann::json{{"v", 1}, {"client_id", "4242"}}));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(frames[i].Opcode, 1u);
    const auto j = frames[i].JSON();
    EXPECT_EQ(j["cmd"], "SET_ACTIVITY");
    EXPECT_EQ(j["args"]["pid"], ::getpid());
    EXPECT_EQ(j["args"]["activity"]["timestamps"]["start"], 1767000000);  // the first call's time, kept
    EXPECT_EQ(j["args"]["activity"]["buttons"][0]["url"], "https://site.example");
  }
  EXPECT_EQ(frames[1].JSON()["args"]["activity"]["state"], "Running");
  EXPECT_EQ(frames[1].JSON()["args"]["activity"]["details"], "Idle");
  EXPECT_EQ(frames[1].JSON()["nonce"], "1767000000000000000");
  EXPECT_EQ(frames[2].JSON()["args"]["activity"]["state"], "Connected");
  EXPECT_EQ(frames[2].JSON()["args"]["activity"]["details"], "Frankfurt");
  EXPECT_EQ(frames[2].JSON()["nonce"], "1767000005000000000");
  EXPECT_EQ(chat.Accepted(), 1);
  EXPECT_TRUE(log.Contains("[discord] activity sent: state=\"Connected\" details=\"Frankfurt\" pid=" +
                           std::to_string(::getpid())));
}

TEST_F(PresenceTest, UnchangedLinesAreSentButLoggedOnce) {
  FakeChatClient chat(socket());
  LogCapture log;
  client c(options());
  c.setActivity("Connecting", "Paris");
  c.setActivity("Connecting", "Paris");
  c.setActivity("Connected", "Paris");
  ASSERT_TRUE(chat.WaitFrames(4));
  EXPECT_EQ(log.Count("activity sent: state=\"Connecting\" details=\"Paris\""), 1u);
  EXPECT_EQ(log.Count("activity sent: state=\"Connected\" details=\"Paris\""), 1u);
}

TEST_F(PresenceTest, ApplicationID) {
  {
    // "0" turns presence off: nothing is dialled, one notice however often it is called.
    LogCapture log;
    client c(options({{"KORVANE_DISCORD_CLIENT_ID", "0"}}));
    c.start();
    for (int i = 0; i < 3; ++i) c.setActivity("Connected", "x");
    EXPECT_EQ(dials_.load(), 0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "[discord] disabled: set KORVANE_DISCORD_CLIENT_ID to enable rich presence"});
  }
  {
    // An empty variable falls back to the build's id.
    FakeChatClient chat(socket());
    client c(options({{"KORVANE_DISCORD_CLIENT_ID", ""}}));
    c.start();
    ASSERT_TRUE(chat.WaitFrames(1));
    EXPECT_EQ(chat.Frames()[0].JSON()["client_id"], "777");
  }
  {
    // A byte that is not UTF-8 is sent as U+FFFD; it does not end the program.
    FakeChatClient chat(socket());
    client c(options({{"KORVANE_DISCORD_CLIENT_ID", "42\xff"}}));
    c.start();
    ASSERT_TRUE(chat.WaitFrames(2));
    EXPECT_EQ(chat.Frames()[0].JSON()["client_id"], "42\xEF\xBF\xBD");
    EXPECT_EQ(chat.Frames()[1].JSON()["cmd"], "SET_ACTIVITY");
  }
}

TEST_F(PresenceTest, MissingSocketIsLoggedAtMostEvery30Seconds) {
  LogCapture log;
  client c(options());
  const std::string line = "[discord] connect: discord ipc socket not found";
  c.start();
  c.setActivity("Connecting", "a");
  clock_->Advance(29s);
  c.setActivity("Connecting", "b");
  EXPECT_EQ(log.Count(line), 1u);
  clock_->Advance(2s);
  c.setActivity("Connecting", "c");
  EXPECT_EQ(log.Count(line), 2u);
  EXPECT_EQ(dials_.load(), 4 * 20);  // every call tries every candidate
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(PresenceTest, ResendLoopReconnectsAfterTheChatClientRestarts) {
  auto o = options();
  o.ResendPeriod = 50ms;
  LogCapture log;
  auto chat = std::make_unique<FakeChatClient>(socket());
  client c(o);
  c.setActivity("Connected", "Tokyo");
  ASSERT_TRUE(chat->WaitFrames(4));  // handshake, activity, then resends on the same socket
  EXPECT_EQ(chat->Accepted(), 1);
  EXPECT_EQ(log.Count("activity sent"), 1u);  // resends of unchanged lines log nothing

  chat.reset();  // the chat client quits; a tick's send fails and drops the socket
  chat = std::make_unique<FakeChatClient>(socket());
  ASSERT_TRUE(chat->WaitFrames(2));
  const auto frames = chat->Frames();
  EXPECT_EQ(frames[0].Opcode, 0u);
  EXPECT_EQ(frames[1].JSON()["args"]["activity"]["details"], "Tokyo");

  c.close();
  const auto settled = chat->Frames().size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(chat->Frames().size(), settled);  // the loop ended with close

  // After close the next call starts over: connect, handshake, send, loop.
  c.setActivity("Disconnected", "Idle");
  ASSERT_TRUE(chat->WaitFrames(settled + 3));
  EXPECT_EQ(chat->Accepted(), 2);
}

TEST_F(PresenceTest, AFailedSendReconnectsAndRetriesAtOnce) {
  auto chat = std::make_unique<FakeChatClient>(socket());
  client c(options());  // the resend loop is an hour away
  c.setActivity("Connected", "Tokyo");
  ASSERT_TRUE(chat->WaitFrames(2));

  chat.reset();
  chat = std::make_unique<FakeChatClient>(socket());
  c.setActivity("Connected", "Berlin");  // the old socket is dead: reconnect and send again
  ASSERT_TRUE(chat->WaitFrames(2));
  const auto frames = chat->Frames();
  EXPECT_EQ(frames[0].Opcode, 0u);
  EXPECT_EQ(frames[1].JSON()["args"]["activity"]["details"], "Berlin");
  EXPECT_EQ(chat->Accepted(), 1);
}

}  // namespace
}  // namespace korvane::discord
