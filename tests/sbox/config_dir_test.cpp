#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config_env.hpp"
#include "sbox/sbox.hpp"
#include "support/temp_dir.hpp"

namespace korvane::sbox {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

Config minimal() { return Config{.Outbounds = {{.Type = "direct"}}}; }

TEST(ConfigDir, APrivateDirectoryInTheRuntimeDirElseInTMPDIR) {
  testing::ScopedTmpDir tmp;
  const mode_t oldMask = ::umask(0);  // the directory is 0700 whatever the umask
  auto fallback = WriteConfig(minimal());
  ASSERT_TRUE(fallback) << fallback.error().Message();
  EXPECT_EQ(fs::path(*fallback).parent_path(), tmp.ConfigDir());
  EXPECT_EQ(modeOf(tmp.ConfigDir()), 0700u);
  EXPECT_EQ(modeOf(*fallback), 0600u);

  testsupport::TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  auto inRuntime = WriteConfig(minimal());
  ::umask(oldMask);
  ASSERT_TRUE(inRuntime) << inRuntime.error().Message();
  EXPECT_EQ(fs::path(*inRuntime).parent_path(), runtime / "korvane");
  EXPECT_EQ(modeOf(runtime / "korvane"), 0700u);

  // A runtime directory that is gone, or a relative one, is passed over.
  for (const std::string& bad : {(runtime / "gone").string(), std::string("relative")}) {
    ::setenv("XDG_RUNTIME_DIR", bad.c_str(), 1);
    auto dir = ConfigDir();
    ASSERT_TRUE(dir) << dir.error().Message();
    EXPECT_EQ(*dir, tmp.ConfigDir().string());
  }
}

TEST(ConfigDir, ADirectoryThatIsNotOursIsNeverUsed) {
  testing::ScopedTmpDir tmp;
  testsupport::TempDir elsewhere;
  // Planted in the shared place before the first run: a symlink, a file.
  fs::create_directory_symlink(elsewhere.Path(), tmp.ConfigDir());
  auto viaLink = WriteConfig(minimal());
  ASSERT_FALSE(viaLink);
  EXPECT_NE(viaLink.error().Message().find("not a directory"), std::string::npos)
      << viaLink.error().Message();
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
  fs::remove(tmp.ConfigDir());

  if (::geteuid() == 0) {
    fs::create_directory(tmp.ConfigDir());
    ASSERT_EQ(::chown(tmp.ConfigDir().c_str(), 65534, 65534), 0);
    auto foreign = WriteConfig(minimal());
    ASSERT_FALSE(foreign);
    EXPECT_NE(foreign.error().Message().find("owned by another user"), std::string::npos)
        << foreign.error().Message();
    EXPECT_TRUE(fs::is_empty(tmp.ConfigDir()));
    EXPECT_FALSE(RemoveStaleConfigs());
    fs::remove(tmp.ConfigDir());
  }

  // Our own directory left open by someone is closed again.
  fs::create_directory(tmp.ConfigDir());
  fs::permissions(tmp.ConfigDir(), fs::perms::all);
  ASSERT_TRUE(WriteConfig(minimal()));
  EXPECT_EQ(modeOf(tmp.ConfigDir()), 0700u);
}

TEST(RemoveStaleConfigs, RemovesTheFilesOfEarlierRunsOnly) {
  testing::ScopedTmpDir tmp;
  EXPECT_TRUE(RemoveStaleConfigs()) << "no directory yet";
  // What a killed client leaves: its files stay until the next start.
  auto a = WriteConfig(minimal());
  auto b = WriteConfig(minimal());
  ASSERT_TRUE(a && b);
  const fs::path other = tmp.ConfigDir() / "notes.txt";
  { std::ofstream(other) << "not ours to remove"; }
  auto st = RemoveStaleConfigs();
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_FALSE(fs::exists(*a));
  EXPECT_FALSE(fs::exists(*b));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(tmp.Files(), std::vector<fs::path>{other});
}

}  // namespace
}  // namespace korvane::sbox
