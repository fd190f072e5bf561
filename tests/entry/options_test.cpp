#include <sys/stat.h>

#include <gtest/gtest.h>

#include <re2/re2.h>
#include <chrono>

#include "entry/startup.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace korvane::entry {
namespace {

TEST(ParseStartupOptions, Table) {
  struct Case {
    std::vector<std::string> args;
    bool logs, diagnostic;
  };
  const Case cases[] = {
      {{}, false, false},
      {{"-logs"}, true, false},
      {{"--logs"}, true, false},
      {{"-logs=true"}, true, false},
      {{"--logs=TRUE"}, true, false},
      {{"-logs=1"}, true, false},
      {{"-logs=T"}, true, false},
      {{"---logs"}, false, false},                 // passes the filter, rejected by the parser
      {{"---logs", "-diagnostic"}, false, false},  // nothing after the error is applied
      {{"-diagnostic", "---logs"}, false, true},   // what came before the error stays
      {{"-logs=false"}, false, false},
      {{"-logs", "-logs=False"}, false, false},      // the last one wins
      {{"-logs=yes", "-diagnostic"}, false, false},  // a bad literal is a parse error
      {{"-logs="}, false, false},
      {{"logs", "-diagnostic"}, false, false},  // a bare word stops parsing
      {{"-diagnostic", "logs", "-logs"}, false, true},
      {{"-verbose", "--help", "-h", "x", "-diagnostic"}, false, true},  // unknown ones dropped first
      {{"--korvane-process-supervisor", "-logs"}, true, false},
      {{"-logsx", "-diagnostic=0", "--diagnostic"}, false, true},
      {{"-diagnostic=f"}, false, false},
  };
  for (const auto& c : cases) {
    const auto got = parseStartupOptions(c.args);
    EXPECT_EQ(got.logs, c.logs) << testing::PrintToString(c.args);
    EXPECT_EQ(got.diagnostic, c.diagnostic) << testing::PrintToString(c.args);
  }
}

TEST(SetupLogging, WritesTheFileBesideTheExecutableInTheFileForm) {
  testsupport::TempDir dir;
  const auto now = std::chrono::system_clock::now();
  testsupport::LogCapture capture;
  const auto close = setupLoggingWith(
      true, [&]() -> base::Result<std::filesystem::path> { return dir / "korvane"; }, now);
  ASSERT_TRUE(close);
  base::Log("[startup] hello");
  close();
  const auto name = logFileName(now);
  EXPECT_TRUE(RE2::FullMatch(name, R"(Korvane-\d{8}-\d{6}\.log)")) << name;
  const std::string text = dir.Read(name);
  EXPECT_TRUE(RE2::PartialMatch(
      text, R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} logging\.cpp:\d+: logs: writing to )" +
                RE2::QuoteMeta((dir / name).string()) + "\n"))
      << text;
  EXPECT_TRUE(RE2::PartialMatch(
      text, R"(\n\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} options_test\.cpp:\d+: \[startup\] hello\n$)"))
      << text;
}

TEST(SetupLogging, FailuresAreLoggedAndLeaveNoCloser) {
  testsupport::LogCapture capture;
  EXPECT_FALSE(setupLoggingWith(false, [] { return executablePath(); }, {}));
  EXPECT_FALSE(setupLoggingWith(
      true, []() -> base::Result<std::filesystem::path> { return base::Fail("no proc"); },
      std::chrono::system_clock::now()));
  EXPECT_TRUE(capture.Contains("logs: unable to get executable path: no proc"));
  // A plain file stands where the directory of the log should be (beside
  // the executable, or the state directory).
  testsupport::TempDir dir;
  dir.Write("file", "");
  const auto blocked = dir / "file";
  ::setenv("XDG_STATE_HOME", (blocked / "state").c_str(), 1);
  EXPECT_FALSE(setupLoggingWith(
      true, [&]() -> base::Result<std::filesystem::path> { return blocked / "korvane"; },
      std::chrono::system_clock::now()));
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_TRUE(capture.Contains("logs: open file: "));
}

TEST(LogDirectory, BesideTheExecutableOnlyWhenItMayAndCan) {
  testsupport::TempDir dir;
  const auto exeDir = dir / "bin";
  const auto state = dir / "state" / "korvane";
  struct Case {
    const char* name;
    bool packaged, writable;
    std::filesystem::path want;
  } cases[] = {
      {"a plain build beside a writable executable", false, true, exeDir},
      {"a directory the user cannot write", false, false, state},
      {"a package's executable, even when writable (root)", true, true, state},
  };
  for (const auto& c : cases) {
    const auto got = logDirectory(exeDir, c.packaged, c.writable, state);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
  struct stat st {};
  ASSERT_EQ(::stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the state directory is made private";
  EXPECT_FALSE(logDirectory(exeDir, true, true, base::Fail("no home")));
}

}  // namespace
}  // namespace korvane::entry
