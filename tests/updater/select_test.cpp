#include <gtest/gtest.h>

#include "updater/asset.hpp"
#include "updater/version.hpp"

namespace korvane::updater {
namespace {

TEST(Versions, CompareTable) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {
      {"v2.1.1", "2.1.0", 1},  // leading "v" dropped
      {"2.1.0", "2.1.0", 0},
      {"2.2", "2.1.9", 1},        // missing patch is 0
      {"2.1.0-rc1", "2.1.0", 0},  // pre-release suffix cut
      {"2.1.0+build.7", "2.1.0", 0},
      {"2.0.9", "2.1.0", -1},
      {"10.0.0", "9.9.9", 1},    // numeric, not lexical
      {" v3.0.0 ", "2.9.9", 1},  // trimmed
      {"V3.0.0", "2.0.0", -1},   // only a lower-case "v" is dropped: "V3" reads as 0
      {"2.x.5", "2.0.5", 0},     // an unreadable part counts as 0
      {"", "0.0.0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
  EXPECT_EQ(parseSemver("v1.2.3.4-x"), (std::array<long long, 3>{1, 2, 3}));
}

std::vector<ReleaseAsset> named(std::initializer_list<const char*> names) {
  std::vector<ReleaseAsset> assets;
  for (const char* n : names) assets.push_back({n, std::string("http://x/") + n, 1});
  return assets;
}

TEST(SelectAsset, ChoiceTable) {
  struct Case {
    std::vector<ReleaseAsset> assets;
    const char* os;
    const char* arch;
    const char* want;  // nullptr: none suitable
  };
  const Case cases[] = {
      {named({"korvane-linux-amd64.zip", "korvane-linux-amd64.zip.sha256", "korvane-windows-amd64.zip"}),
       "linux", "amd64", "korvane-linux-amd64.zip"},
      {named({"korvane-linux-arm64.zip"}), "linux", "amd64", nullptr},
      {named({"korvane-linux-amd64.tar.gz", "checksums.txt", "korvane.zip.sig"}), "linux", "amd64", nullptr},
      {named({"other-linux.zip", "korvane-linux-x86_64.zip"}), "linux", "amd64", "korvane-linux-x86_64.zip"},
      {named({"korvane.zip", "korvane-linux.zip"}), "linux", "amd64", "korvane-linux.zip"},  // 50 beats 45
      {named({"a.zip", "b.zip"}), "linux", "amd64", "a.zip"},  // score 0 still wins; tie keeps the first
      {named({"Korvane-Linux-AMD64.ZIP"}), "linux", "amd64", "Korvane-Linux-AMD64.ZIP"},
      {named({"korvane-linux-aarch64.zip", "korvane-linux-amd64.zip"}), "linux", "arm64",
       "korvane-linux-aarch64.zip"},
      {named({"korvane-windows-amd64.zip", "korvane-windows-amd64.exe", "korvane-windows-amd64.7z"}),
       "windows", "amd64", "korvane-windows-amd64.exe"},
      {named({"korvane-windows-amd64.msi"}), "windows", "amd64", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = selectAsset(c.assets, c.os, c.arch);
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << got->Name;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.want;
    EXPECT_EQ(got->Name, c.want);
  }
}

TEST(SelectAsset, Conflicts) {
  EXPECT_TRUE(hasConflictingOS("korvane-windows.zip", "linux"));
  EXPECT_FALSE(hasConflictingOS("korvane-windows.zip", "windows"));
  EXPECT_FALSE(hasConflictingArch("korvane-linux.zip", "amd64"));
  EXPECT_FALSE(hasConflictingArch("korvane-x86_64.zip", "amd64"));
  for (const char* other : {"arm64", "aarch64", "386", "armv7", "armv6"}) {
    EXPECT_TRUE(hasConflictingArch(std::string("korvane-") + other + ".zip", "amd64")) << other;
  }
  EXPECT_TRUE(supportedAssetType("a.zip", "linux"));
  EXPECT_FALSE(supportedAssetType("a.7z", "linux"));
  EXPECT_TRUE(supportedAssetType("a.7z", "windows"));
}

}  // namespace
}  // namespace korvane::updater
