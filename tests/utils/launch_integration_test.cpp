#include "utils/launch.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/temp_dir.hpp"

namespace korvane::utils {
namespace {

using namespace std::chrono_literals;

// The URL handler and the browser it starts must not inherit the client's
// blocked SIGINT and SIGTERM, and the URL reaches it as one argument.
TEST(StartDetached, StartsWithACleanSignalStateAndTheArgumentsAsGiven) {
  testsupport::TempDir dir;
  const auto out = dir / "seen";
  const std::string url = "https://pay.example/p?a=1&b=$(touch x);c";
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  const auto st = StartDetached(
      "sh",
      {"-c",
       "{ grep '^SigBlk' /proc/self/status; printf '%s\\n' \"$1\"; } > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"",
       out.string(), url});
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(st) << st.error().Message();
  for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testsupport::ReadFile(out), "SigBlk:\t0000000000000000\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST(StartDetached, AMissingProgramFails) {
  const auto st = StartDetached("korvane-no-such-handler", {"https://x.example"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "exec: \"korvane-no-such-handler\": executable file not found in $PATH");
}

}  // namespace
}  // namespace korvane::utils
