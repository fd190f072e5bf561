#include "base/log.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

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
  const std::string pattern =
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} log_test\.cpp:)" + std::to_string(line) +
      R"(: hello world\n)";
  EXPECT_TRUE(RE2::FullMatch(text, pattern)) << text;
}

TEST(Log, ObserversSeeMessagesWithoutPrefix) {
  testsupport::LogCapture capture;
  Log("[startup] %v", 1);
  EXPECT_EQ(capture.Count("[startup] 1"), 1u);
  ASSERT_FALSE(capture.Lines().empty());
  EXPECT_EQ(capture.Lines().back(), "[startup] 1");
}

}  // namespace
}  // namespace korvane::base
