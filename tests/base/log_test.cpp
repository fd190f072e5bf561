#include "base/log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <re2/re2.h>
#include <unistd.h>

#include <future>
#include <sstream>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace korvane::base {
namespace {

TEST(Log, FileFormHasMicrosecondsAndSourcePosition) {
  testsupport::TempDir dir;
  const auto path = dir / "out.log";
  std::FILE* f = std::fopen(path.c_str(), "a");
  ASSERT_NE(f, nullptr);
  SetLogFile(f);
  const int line = __LINE__ + 1;
  Log("hello %s", "world");
  SetLogFile(nullptr);
  std::fclose(f);
  const std::string text = testsupport::ReadFile(path);
  const std::string pattern = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} log_test\.cpp:)" +
                              std::to_string(line) + R"(: hello world\n)";
  EXPECT_TRUE(RE2::FullMatch(text, pattern)) << text;
}

TEST(Log, ObserversSeeMessagesWithoutPrefix) {
  testsupport::LogCapture capture;
  Log("[startup] %v", 1);
  EXPECT_EQ(capture.Count("[startup] 1"), 1u);
  ASSERT_FALSE(capture.Lines().empty());
  EXPECT_EQ(capture.Lines().back(), "[startup] 1");
}

// Standard error is a pipe that nobody reads: logging goes on, dropping the
// lines the pipe cannot take, and says how many once the pipe has room again.
TEST(Log, APipeNobodyReadsNeverStopsTheProgram) {
  using namespace std::chrono_literals;
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(p[1], STDERR_FILENO), STDERR_FILENO);
  struct Restore {
    int saved, r, w;
    ~Restore() {
      ::dup2(saved, STDERR_FILENO);
      ::close(saved);
      ::close(r);
      ::close(w);
    }
  } restore{saved, p[0], p[1]};

  constexpr int kLines = 2000;  // about four times what the pipe holds
  const std::string filler(100, 'x');
  auto writer = std::async(std::launch::async, [&] {
    for (int i = 0; i < kLines; ++i) Log("line %d %s", i, filler);
  });
  const bool finished = writer.wait_for(30s) == std::future_status::ready;
  std::string text;
  auto drain = [&] {
    char buf[65536];
    pollfd readable{p[0], POLLIN, 0};
    while (::poll(&readable, 1, 0) == 1) {
      const ssize_t n = ::read(p[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
  };
  // Reading also frees a writer that waits for the pipe.
  while (writer.wait_for(10ms) != std::future_status::ready) drain();
  drain();
  ASSERT_TRUE(finished) << "logging waited for a reader";
  Log("after");
  drain();

  // Every line came out whole or was counted; the count comes right before
  // the first line that got through again.
  int written = 0, dropped = 0, notices = 0;
  std::string previous;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line); previous = line) {
    int n = 0;
    if (RE2::FullMatch(line, R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} line \d+ x{100})")) {
      ++written;
    } else if (RE2::FullMatch(
                   line, R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[WARN\] log: (\d+) lines dropped)", &n)) {
      ++notices;
      dropped += n;
    } else {
      EXPECT_TRUE(RE2::FullMatch(line, R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} after)")) << line;
      EXPECT_NE(previous.find("lines dropped"), std::string::npos) << previous;
    }
  }
  EXPECT_GE(notices, 1);
  EXPECT_GT(dropped, 0);
  EXPECT_GT(written, 0);
  EXPECT_EQ(written + dropped, kLines);
  EXPECT_EQ(text.substr(text.size() - 6), "after\n");
}

}  // namespace
}  // namespace korvane::base
