// The picker's names from the real ps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/text.hpp"
#include "gui/applist/applist.hpp"

namespace korvane::applist {
namespace {

// Standard output only, as the controller's runner gives it.
base::Result<std::string> runStdout(const std::string& name, const std::vector<std::string>& args) {
  std::string command = name;
  for (const auto& a : args) command += " '" + a + "'";
  command += " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return base::Fail("popen failed");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  if (::pclose(pipe) != 0) return base::Fail("exit status 1");
  return out;
}

TEST(RunningAppsIntegration, OffersRunningProgramsButNeverThisOne) {
  // This test executable's name is longer than the 15 bytes ps shows.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  ASSERT_GT(self.size(), 15u);
  auto raw = runStdout("ps", {"-eo", "comm="});
  ASSERT_TRUE(raw) << raw.error().Message();
  ASSERT_NE(raw->find(self.substr(0, 15)), std::string::npos) << "ps does not list this process";

  auto got = listRunningAppsLinuxWith(runStdout);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_FALSE(got->Foreground.empty());
  EXPECT_TRUE(std::is_sorted(got->Foreground.begin(), got->Foreground.end()));
  for (const auto& name : got->Foreground) {
    EXPECT_FALSE(base::EqualFold(name, self.substr(0, 15))) << name;
    EXPECT_EQ(base::TrimSpace(name), name);
  }
}

}  // namespace
}  // namespace korvane::applist
