#include "lifecycle/output.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "lifecycle/scanner.hpp"

namespace korvane::lifecycle {
namespace {

using namespace std::chrono_literals;

std::string bytes(std::size_t n, std::size_t offset = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i + offset) % 26);
  return s;
}

std::string readAll(Output& out, std::size_t chunk = 4096) {
  std::string got, buf(chunk, '\0');
  while (auto n = out.Read(std::span<char>(buf.data(), buf.size()))) got.append(buf.data(), *n);
  return got;
}

TEST(Output, TrimsToLimit) {
  struct Case {
    const char* name;
    std::size_t limit;
    std::vector<std::string> writes;
    std::string want;  // both the tail and the unread stream
  };
  // Not a multiple of the pattern's period past the limit, so keeping the
  // oldest bytes would give another text than keeping the newest.
  const std::size_t bigSize = 600001;
  static_assert((bigSize - kOutputLimit) % 26 != 0);
  const std::string big = bytes(bigSize);
  const Case cases[] = {
      {"one write larger than the limit keeps its last bytes",
       kOutputLimit,
       {big},
       big.substr(bigSize - kOutputLimit)},
      {"under the limit keeps everything", 10, {"abc", "def"}, "abcdef"},
      {"exactly the limit", 6, {"abc", "def"}, "abcdef"},
      {"overflow drops the oldest bytes", 6, {"abcd", "efgh"}, "cdefgh"},
      {"a write of the limit replaces", 4, {"ab", "wxyz"}, "wxyz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Output out(c.limit);
    for (const auto& w : c.writes) {
      auto n = out.Write(w);
      ASSERT_TRUE(n);
      EXPECT_EQ(*n, w.size());
    }
    EXPECT_EQ(out.String(), c.want);
    out.Close();
    EXPECT_EQ(readAll(out), c.want);
  }
}

TEST(Output, ReadsInPiecesThenBlocksUntilClose) {
  Output out(100);
  ASSERT_TRUE(out.Write(bytes(25)));
  char buf[10];
  EXPECT_EQ(*out.Read(buf), 10u);
  EXPECT_EQ(*out.Read(buf), 10u);
  EXPECT_EQ(*out.Read(buf), 5u);
  EXPECT_EQ(*out.Read(std::span<char>()), 0u) << "an empty destination never blocks";

  auto blocked = std::async(std::launch::async, [&] { return out.Read(buf); });
  EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
  ASSERT_TRUE(out.Write("xyz"));
  auto got = blocked.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buf, *got), "xyz");
}

TEST(Output, CloseWakesReaderWhichDrainsThenEnds) {
  Output out(100);
  char buf[4];
  auto reader = std::async(std::launch::async, [&] {
    std::string got;
    while (true) {
      auto n = out.Read(buf);
      if (!n) return std::make_pair(got, n.error());
      got.append(buf, *n);
    }
  });
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(out.Write("tail-bytes"));
  const std::string before = out.String();
  out.Close();
  out.Close();  // again: harmless
  auto [got, err] = reader.get();
  EXPECT_EQ(got, "tail-bytes");
  EXPECT_TRUE(err.Is(ErrEOF()));
  EXPECT_EQ(out.String(), before);

  auto late = out.Write("late");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), "io: read/write on closed pipe");
  EXPECT_TRUE(late.error().Is(ErrClosedPipe()));
  EXPECT_EQ(out.String(), before);
}

TEST(Output, ReaderThatFallsBehindLosesOldestBytes) {
  Output out(16);
  ASSERT_TRUE(out.Write("0123456789"));
  char buf[4];
  EXPECT_EQ(std::string(buf, *out.Read(buf)), "0123");
  ASSERT_TRUE(out.Write("abcdefghijklmnop"));  // 16 more: the unread "456789" is gone
  out.Close();
  EXPECT_EQ(readAll(out), "abcdefghijklmnop");
  EXPECT_EQ(out.String(), "abcdefghijklmnop");
}

TEST(Output, ConcurrentWriterAndReaderSeeEveryByteInOrder) {
  Output out(kOutputLimit);
  const std::string payload = bytes(200000);
  std::thread writer([&] {
    for (std::size_t off = 0; off < payload.size(); off += 997) {
      ASSERT_TRUE(out.Write(std::string_view(payload).substr(off, 997)));
    }
    out.Close();
  });
  std::string got = readAll(out, 333);
  writer.join();
  EXPECT_EQ(got, payload);
}

TEST(LineScanner, SplitsLines) {
  auto out = std::make_shared<Output>();
  ASSERT_TRUE(out->Write("first\r\nsecond\n\nthi"));
  ASSERT_TRUE(out->Write("rd\r\nlast without newline"));
  out->Close();
  LineScanner scanner(out);
  std::vector<std::string> lines;
  while (auto line = scanner.Next()) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "third", "last without newline"}));
  EXPECT_FALSE(scanner.Err());
}

TEST(LineScanner, AcceptsLongLinesUpToTheLimitAndStopsBeyond) {
  auto out = std::make_shared<Output>(4 * 1024 * 1024);
  const std::string okLine = bytes(LineScanner::kMaxLine - 1);
  ASSERT_TRUE(out->Write(okLine + "\n" + "short\n" + bytes(LineScanner::kMaxLine + 10) + "\nafter\n"));
  out->Close();
  LineScanner scanner(out);
  auto first = scanner.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), okLine.size());
  EXPECT_EQ(scanner.Next(), "short");
  EXPECT_FALSE(scanner.Next()) << "an over-long line ends the reading";
  ASSERT_TRUE(scanner.Err());
  EXPECT_FALSE(scanner.Next());
}

}  // namespace
}  // namespace korvane::lifecycle
