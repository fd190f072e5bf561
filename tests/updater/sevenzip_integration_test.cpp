#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.hpp"
#include "updater/archive.hpp"
#include "utils/command.hpp"
#include "utils/privilege.hpp"

namespace korvane::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::TempDir;

std::string systemPath() {
  const char* p = std::getenv("PATH");
  return p ? p : "/usr/bin:/bin";
}

TEST(ExtractFrom7z, UnpacksWithTheToolAndPicksTheExecutable) {
  const std::string tool = utils::LookPathIn("7z", systemPath());
  ASSERT_FALSE(tool.empty()) << "p7zip-full is required";
  TempDir src;
  fs::create_directories(src / "pkg/bin");
  src.Write("pkg/README", "notes");
  src.Write("pkg/bin/korvane", "#!/bin/sh\n");
  fs::permissions(src / "pkg/bin/korvane", fs::perms(0755));
  fs::create_symlink("/bin/sh", src / "pkg/korvane-amd64");  // scores higher, but a link is never taken
  TempDir out;
  const auto packed =
      utils::RunCommand(tool, {"a", "-snl", (out / "korvane.7z").string(), (src / "pkg").string()});
  ASSERT_TRUE(packed.status) << packed.output;

  const auto binary = extractBinary(out / "korvane.7z", out.Path());
  ASSERT_TRUE(binary) << binary.error().Message();
  EXPECT_EQ(*binary, out / "pkg/bin/korvane");
}

TEST(ExtractFrom7z, Failures) {
  TempDir dir;
  dir.Write("broken.7z", "not an archive");
  const auto noTool = extractFrom7z(dir / "broken.7z", dir.Path(), (dir / "empty-path").string());
  ASSERT_FALSE(noTool);
  EXPECT_EQ(noTool.error().Message(), "extracting .7z requires 7z/7za/7zr in PATH");

  const auto broken = extractFrom7z(dir / "broken.7z", dir.Path(), systemPath());
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().Message(), StartsWith("extract 7z archive: exit status "));
  EXPECT_THAT(broken.error().Message(), HasSubstr("("));

  const auto none = findExtractedBinary(dir.Path());  // only the non-executable archive is there
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no executable candidate found after 7z extraction");
}

}  // namespace
}  // namespace korvane::updater
