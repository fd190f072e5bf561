/*
 * Runs real shell commands through RunCommand and RunCommandStdout and checks what the child saw
 * and what came back. Both calls yield a status and an output, and a failed status does not empty
 * the output. The child environment set by SetChildEnv and UnsetChildEnv lasts from one call to
 * the next, so the test that changes it also undoes its additions. LookPathIn is tested with
 * explicit lists and needs no change to PATH.
 */
#include "utils/command.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include "utils/child_env.hpp"
#include "utils/privilege.hpp"

namespace korvane::utils {
namespace {

// The client blocks SIGINT and SIGTERM in every thread for its shutdown task;
// the programs it runs must not inherit that.
TEST(RunCommand, ChildrenStartWithNoSignalBlocked) {
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  const auto got = RunCommand("sh", {"-c", "grep '^SigBlk' /proc/self/status"});
  // Restored before the ASSERT below, which returns from the test on failure and would leave both
  // signals blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(got.status) << got.status.error().Message();
  // The mask is hexadecimal with signal n at bit n-1, so inheriting SIGINT (2) and SIGTERM (15)
  // would end it in 4002.
  EXPECT_EQ(got.output, "SigBlk:\t0000000000000000\n");
}

TEST(RunCommand, ReportsExitStatusOutputAndMissingPrograms) {
  const auto failed = RunCommand("sh", {"-c", "echo out; echo err >&2; exit 3"});
  ASSERT_FALSE(failed.status);
  EXPECT_EQ(failed.status.error().Message(), "exit status 3");
  EXPECT_EQ(failed.output, "out\nerr\n");
  const auto missing = RunCommand("korvane-no-such-tool", {});
  ASSERT_FALSE(missing.status);
  EXPECT_EQ(missing.status.error().Message(),
            "exec: \"korvane-no-such-tool\": executable file not found in $PATH");
}

// A warning on standard error is not part of the answer.
TEST(RunCommandStdout, KeepsOnlyStandardOutput) {
  const auto ok = RunCommandStdout("sh", {"-c", "echo warn >&2; echo out; echo warn2 >&2"});
  ASSERT_TRUE(ok.status) << ok.status.error().Message();
  EXPECT_EQ(ok.output, "out\n");
  const auto failed = RunCommandStdout("sh", {"-c", "echo partial; echo err >&2; exit 2"});
  ASSERT_FALSE(failed.status);
  EXPECT_EQ(failed.status.error().Message(), "exit status 2");
  EXPECT_EQ(failed.output, "partial\n");
}

// Changes meant for children reach them without touching the client's own
// environment.
TEST(RunCommand, ChildrenGetTheChildEnvironment) {
  ASSERT_EQ(::setenv("KORVANE_TEST_KEPT", "mine", 1), 0);
  SetChildEnv("KORVANE_TEST_ADDED", "for children");
  SetChildEnv("KORVANE_TEST_KEPT", "changed");
  // ${NAME-unset} prints "unset" only for a variable that is absent, so an empty one would show as
  // a difference.
  auto got =
      RunCommand("sh", {"-c", "echo \"$KORVANE_TEST_ADDED|$KORVANE_TEST_KEPT|${KORVANE_TEST_GONE-unset}\""});
  EXPECT_EQ(got.output, "for children|changed|unset\n");
  EXPECT_EQ(std::getenv("KORVANE_TEST_ADDED"), nullptr);
  EXPECT_STREQ(std::getenv("KORVANE_TEST_KEPT"), "mine");

  // The client still holds "mine" here, so "unset" below proves that unsetting hides an inherited
  // variable instead of dropping the override.
  UnsetChildEnv("KORVANE_TEST_KEPT");
  UnsetChildEnv("KORVANE_TEST_ADDED");
  got = RunCommand("sh", {"-c", "echo \"${KORVANE_TEST_ADDED-unset}|${KORVANE_TEST_KEPT-unset}\""});
  EXPECT_EQ(got.output, "unset|unset\n");
  EXPECT_STREQ(std::getenv("KORVANE_TEST_KEPT"), "mine");
  ::unsetenv("KORVANE_TEST_KEPT");
}

TEST(LookPathIn, SearchesOnlyAbsoluteEntriesOfTheGivenList) {
  EXPECT_EQ(LookPathIn("sh", "/nonexistent:/bin"), "/bin/sh");
  EXPECT_EQ(LookPathIn("sh", ":.:bin"), "");
  EXPECT_EQ(LookPathIn("sh", ""), "");
  // A name with a slash is taken as a path, so even an empty list finds it.
  EXPECT_EQ(LookPathIn("/bin/sh", ""), "/bin/sh");
}

}  // namespace
}  // namespace korvane::utils
