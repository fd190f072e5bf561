/*
 * Tests the way from a downloaded release file to one executable on disk, and the search of a
 * checksum listing for that file's digest. Entry names, entry choice and digests are checked with
 * literal data, while the zip tests build a real archive in a temporary folder and compare the
 * returned path, the written bytes, the mode or the error text. Expected messages are spelled out
 * in full or by prefix, so rewording an error in the updater means changing it here too.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "updater/archive.hpp"
#include "updater/checksum.hpp"
#include "zip_builder.hpp"

namespace korvane::updater {
namespace {

using testing::buildZip;
using testing::ZipMember;
using testsupport::TempDir;

TEST(SafeArchiveEntry, Table) {
  // Two dots count only as a whole path component, so "a/..b/c" passes, while "a/.." is refused
  // although it does not climb above its start. Backslashes and a drive prefix are refused on
  // Linux as well.
  const std::pair<const char*, bool> cases[] = {
      {"korvane", true},
      {"bin/korvane", true},
      {"a/..b/c", true},
      {"", false},
      {"/etc/passwd", false},
      {"../korvane", false},
      {"a/../../korvane", false},
      {"..\\korvane", false},
      {"\\abs", false},
      {"C:korvane", false},
      {"a/..", false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safeArchiveEntry(name), safe) << name;
  // The explicit length of 8 keeps the embedded NUL. Without it the string would end at "ko", a
  // plain name, and the check would test nothing.
  EXPECT_FALSE(safeArchiveEntry(std::string("ko\0rvane", 8)));
}

TEST(PickArchiveEntry, PrefersNamedExecutables) {
  const std::vector<ArchiveEntry> entries = {
      {"README", 0644, true},        {"helper", 0755, true},
      {"korvane.exe", 0755, true},                                       // never on Linux
      {"korvane-link", 0777, false},                                     // a symlink
      {"bin/korvane", 0700, true},   {"bin/korvane-amd64", 0750, true},  // 85 beats 70
      {"korvane_amd64", 0755, true},                                     // equal score: the earlier one stays
  };
  const auto picked = pickArchiveEntry(entries);
  ASSERT_TRUE(picked);
  EXPECT_EQ(entries[*picked].Name, "bin/korvane-amd64");
  // The first entry has the right name but no execute bit, the second is executable but ends in
  // .exe, so neither qualifies and the result is empty.
  EXPECT_FALSE(pickArchiveEntry({{"korvane", 0644, true}, {"x.exe", 0755, true}}));
}

TEST(ExtractFromZIP, WritesTheChosenExecutableWithItsMode) {
  TempDir dir;
  // The folder entry carries 0755 too, so execute bits alone do not make a candidate; the file
  // type has to count as well.
  buildZip(dir / "a.zip", {{"docs/README", "read me", 0644},
                           {"dist/", "", 0755, S_IFDIR},
                           {"dist/korvane", "#!/bin/sh\necho new\n", 0750}});
  const auto out = extractFromZIP(dir / "a.zip", dir.Path());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, dir / "korvane");  // base name only: the archive's folders are not recreated
  EXPECT_EQ(dir.Read("korvane"), "#!/bin/sh\necho new\n");
  struct stat st {};
  ASSERT_EQ(::stat(out->c_str(), &st), 0);
  // The mask drops the file type bits that stat puts in st_mode. 0750 differs from the folder's
  // 0755, so a fixed default mode would be noticed.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST(ExtractFromZIP, Refusals) {
  struct Case {
    const char* label;
    std::vector<ZipMember> members;
    std::string want;
  };
  // An unsafe name is reported only when the entry would otherwise be a candidate and nothing
  // better is left. With no executable regular file at all, the general message is expected
  // instead.
  const Case cases[] = {
      {"zip slip",
       {{"docs/README", "x", 0644}, {"../korvane", "evil", 0755}},
       "unsafe zip entry path: ../korvane"},
      {"absolute", {{"/usr/bin/korvane", "evil", 0755}}, "unsafe zip entry path: /usr/bin/korvane"},
      {"no execute bits",
       {{"korvane", "x", 0644}, {"lib/data", "y", 0600}},
       "no executable candidate found in zip"},
      {"only a symlink", {{"korvane", "/bin/sh", 0777, S_IFLNK}}, "no executable candidate found in zip"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    buildZip(dir / "a.zip", c.members);
    // The "out" folder does not exist in this loop, so these messages also show that the entries
    // are judged before the destination is touched.
    const auto out = extractFromZIP(dir / "a.zip", dir / "out");
    ASSERT_FALSE(out) << c.label;
    EXPECT_EQ(out.error().Message(), c.want) << c.label;
  }
  // A safe executable beside an unsafe one is still taken; nothing lands outside.
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  buildZip(dir / "a.zip", {{"../korvane", "evil", 0755}, {"korvane", "good", 0755}});
  const auto out = extractFromZIP(dir / "a.zip", dir / "out");
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(testsupport::ReadFile(*out), "good");
  // Relative to "out", the name "../korvane" would resolve to this path.
  EXPECT_FALSE(std::filesystem::exists(dir / "korvane"));

  dir.Write("broken.zip", "not a zip at all");
  const auto broken = extractFromZIP(dir / "broken.zip", dir.Path());
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().Message(), ::testing::StartsWith("open zip: "));
}

// Names in an archive need not be unique: the entry picked is the one
// written, not the first of its name.
TEST(ExtractFromZIP, TakesThePickedEntryNotTheFirstOfItsName) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  buildZip(dir / "a.zip",
           {{"korvane", "/usr/bin/evil", 0777, S_IFLNK}, {"korvanX", "#!/bin/sh\necho new\n", 0755}});
  // libzip refuses to write two entries of one name; rename the second in place.
  std::string bytes = testsupport::ReadFile(dir / "a.zip");
  // A zip stores each name twice, in the local header and in the central directory, so the loop
  // patches until no match is left. The new name has the same length, which keeps all offsets
  // valid, and the entry checksum covers the data, not the name.
  for (auto at = bytes.find("korvanX"); at != std::string::npos; at = bytes.find("korvanX"))
    bytes[at + 6] = 'e';
  dir.Write("a.zip", bytes);

  const auto out = extractFromZIP(dir / "a.zip", dir / "out");
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(testsupport::ReadFile(*out), "#!/bin/sh\necho new\n");
}

TEST(ExtractFromZIP, RefusesAnExecutableLargerThanTheLimit) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  buildZip(dir / "a.zip", {{"korvane", std::string(4096, 'x'), 0755}});
  // The limit is inclusive: 4096 bytes fail against 4095, and the same archive passes below with
  // 4096.
  const auto out = extractFromZIP(dir / "a.zip", dir / "out", 4095);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "open zipped file: extracted file is larger than 4095 bytes");
  // A refused extraction must leave no partial file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  EXPECT_TRUE(extractFromZIP(dir / "a.zip", dir / "out", 4096));
}

TEST(ExtractBinary, ByExtension) {
  TempDir dir;
  dir.Write("korvane.exe", "MZ");
  const auto exe = extractBinary(dir / "korvane.exe", dir.Path());
  ASSERT_TRUE(exe);
  EXPECT_EQ(*exe, dir / "korvane.exe");
  dir.Write("korvane.tar.gz", "x");
  const auto other = extractBinary(dir / "korvane.tar.gz", dir.Path());
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Message(), "unsupported asset type: korvane.tar.gz");
}

TEST(DigestFor, SHA256SumListing) {
  const std::string a(64, 'a');
  const std::string b = std::string(63, 'b') + "B";
  // The first line has the wanted name plus a suffix, so a prefix match would return the wrong
  // digest. The others cover the "*" marker with a CRLF ending, a line to skip, and a "./" before
  // the name.
  const std::string listing = a + "  korvane-linux-amd64.zip.old\n" + b + " *korvane-linux-amd64.zip\r\n" +
                              "garbage line\n" + std::string(64, 'c') + "  ./other.zip\n";
  const auto got = digestFor(listing, "korvane-linux-amd64.zip");
  ASSERT_TRUE(got);
  // The listing has a capital B at the end; digests come back in lower case.
  EXPECT_EQ(*got, std::string(63, 'b') + "b");
  EXPECT_EQ(digestFor(listing, "other.zip").value_or(""), std::string(64, 'c'));
  EXPECT_FALSE(digestFor(listing, "korvane.zip"));
  EXPECT_FALSE(digestFor("abc  korvane.zip\n", "korvane.zip"));  // not a SHA-256 digest

  const std::vector<ReleaseAsset> assets = {
      {"checksums.txt", "u1", 1}, {"korvane.zip", "u2", 1}, {"KORVANE.ZIP.SHA256", "u3", 1}};
  // The asset's own .sha256 file wins over the general list although it comes later, and its name
  // is matched without regard to case.
  EXPECT_EQ(findChecksumAsset(assets, "korvane.zip")->Name, "KORVANE.ZIP.SHA256");
  EXPECT_EQ(findChecksumAsset({assets[0], assets[1]}, "korvane.zip")->Name, "checksums.txt");
  EXPECT_FALSE(findChecksumAsset({assets[1]}, "korvane.zip"));
}

}  // namespace
}  // namespace korvane::updater
