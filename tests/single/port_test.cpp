#include <gtest/gtest.h>

#include "single/single.hpp"

namespace korvane::single {
namespace {

// FNV-1a 32, written out independently of the package.
std::uint32_t referenceFnv1a(const std::string& s) {
  std::uint64_t h = 0x811c9dc5;
  for (unsigned char c : s) h = ((h ^ c) * 0x01000193) & 0xffffffff;
  return static_cast<std::uint32_t>(h);
}

TEST(PortFor, DerivedFromFnv1aAndAlwaysInRange) {
  // Known FNV-1a-32 values: "" -> 0x811c9dc5, "a" -> 0xe40c292c, "foobar" -> 0xbf9cf968.
  EXPECT_EQ(referenceFnv1a(""), 0x811c9dc5u);
  EXPECT_EQ(referenceFnv1a("a"), 0xe40c292cu);
  EXPECT_EQ(referenceFnv1a("foobar"), 0xbf9cf968u);
  for (const std::string id : {"", "a", "foobar", "net.korvane.client.instance", "\xff\xfe unicode ✓"}) {
    const auto want = 30000 + referenceFnv1a(id) % 20000;
    EXPECT_EQ(portNumberFor(id), want) << id;
    EXPECT_EQ(portFor(id), "127.0.0.1:" + std::to_string(want));
    EXPECT_GE(portNumberFor(id), 30000);
    EXPECT_LE(portNumberFor(id), 49999);
    EXPECT_EQ(portFor(id), portFor(std::string(id)));
  }
}

}  // namespace
}  // namespace korvane::single
