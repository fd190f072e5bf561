/*
 * Checks the client side of Discord's local IPC: the bytes of a frame, the order in which socket
 * paths are dialled and the JSON sent as payload. The frame test writes into one end of a socket
 * pair and reads the other, so it sees what a peer would see. The dial test passes lambdas for the
 * environment and the connect step, so it opens no socket. Payloads are compared after parsing,
 * which makes key order and spacing irrelevant.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "discord/dial.hpp"
#include "discord/frame.hpp"
#include "discord/payload.hpp"

namespace korvane::discord {
namespace {

TEST(Frame, HeaderAndPayloadOnTheSocket) {
  const auto header = frameHeader(1, 0x01020304);
  // Both header words are little-endian: opcode 1 becomes 1, 0, 0, 0 and length 0x01020304 becomes
  // 4, 3, 2, 1.
  EXPECT_EQ(header, (std::array<unsigned char, 8>{1, 0, 0, 0, 4, 3, 2, 1}));

  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  const std::string payload = R"({"v":1})";
  ASSERT_TRUE(writeFrame(sv[0], kOpHandshake, payload));
  char buf[64];
  const ssize_t n = ::read(sv[1], buf, sizeof buf);
  ASSERT_EQ(n, 8 + static_cast<ssize_t>(payload.size()));
  // The explicit length keeps the zero bytes, which would otherwise end the string at once. The
  // payload has seven characters, hence \x07 in the second word.
  EXPECT_EQ(std::string(buf, 8), std::string("\0\0\0\0\x07\0\0\0", 8));
  EXPECT_EQ(std::string(buf + 8, payload.size()), payload);

  // A peer that went away is an error, not a SIGPIPE.
  ::close(sv[1]);
  const auto gone = writeFrame(sv[0], kOpFrame, payload);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message(), "write: Broken pipe");
  ::close(sv[0]);
}

TEST(DialDiscordUnixWith, CandidatesInOrder) {
  struct Case {
    std::optional<std::string> runtimeDir;
    int answersAt;  // index of the first candidate that answers, -1 for none
    std::vector<std::string> wantTried;
  };
  std::vector<std::string> all, tmpOnly;
  for (int i = 0; i < 10; ++i) all.push_back("/run/user/7/discord-ipc-" + std::to_string(i));
  for (int i = 0; i < 10; ++i) tmpOnly.push_back("/tmp/discord-ipc-" + std::to_string(i));
  all.insert(all.end(), tmpOnly.begin(), tmpOnly.end());
  const Case cases[] = {
      {"/run/user/7", -1, all},
      {std::nullopt, -1, tmpOnly},
      {"", -1, tmpOnly},
      {"/run/user/7", 2, {all.begin(), all.begin() + 3}},
      {"/run/user/7", 12, {all.begin(), all.begin() + 13}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tried;
    const auto got = dialDiscordUnixWith(
        [&](const std::string& name) { return name == "XDG_RUNTIME_DIR" ? c.runtimeDir : std::nullopt; },
        [&](const std::string& path, std::chrono::milliseconds timeout) -> base::Result<int> {
          EXPECT_EQ(timeout, std::chrono::milliseconds(350));
          tried.push_back(path);
          // The current path is already in tried, so size minus one is its index: with answersAt 2
          // the third path answers and three paths are expected. No index equals -1, so that case
          // runs through every candidate.
          if (static_cast<int>(tried.size()) - 1 == c.answersAt) return 42;
          return base::Fail("refused");
        });
    EXPECT_EQ(tried, c.wantTried);
    if (c.answersAt < 0) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), "discord ipc socket not found");
    } else {
      EXPECT_EQ(got.value_or(-1), 42);
    }
  }
}

TEST(Payload, HandshakeAndActivity) {
  EXPECT_EQ(nlohmann::json::parse(handshakePayload("123")), (nlohmann::json{{"v", 1}, {"client_id", "123"}}));

  using namespace std::chrono;
  const system_clock::time_point started{seconds(1700000000)};
  const system_clock::time_point now{nanoseconds(1700000042123456789LL)};
  const auto got = nlohmann::json::parse(activityPayload(
      {"Connected", "Frankfurt \xF0\x9F\x87\xA9", started, now, 4321, "https://site.example"}));
  // The surrogate pair below is U+1F1E9, the code point that the four UTF-8 bytes above encode, so
  // both sides parse to the same string.
  const auto want = nlohmann::json::parse(R"({
    "cmd": "SET_ACTIVITY",
    "nonce": "1700000042123456789",
    "args": {"pid": 4321, "activity": {
      "name": "Korvane", "type": 0, "instance": true,
      "state": "Connected", "details": "Frankfurt \ud83c\udde9",
      "buttons": [{"label": "Open Website", "url": "https://site.example"}],
      "timestamps": {"start": 1700000000}}}})");
  EXPECT_EQ(got, want);
  // A line that is not valid UTF-8 still gives a valid payload.
  EXPECT_NO_THROW(nlohmann::json::parse(activityPayload({"x\xff", "y", started, now, 1, ""})));
}

}  // namespace
}  // namespace korvane::discord
