#include <unistd.h>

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

TEST(PortFor, DerivedFromFnv1aOfTheIdentifierAndTheUser) {
  // Known FNV-1a-32 values: "" -> 0x811c9dc5, "a" -> 0xe40c292c, "foobar" -> 0xbf9cf968.
  EXPECT_EQ(referenceFnv1a(""), 0x811c9dc5u);
  EXPECT_EQ(referenceFnv1a("a"), 0xe40c292cu);
  EXPECT_EQ(referenceFnv1a("foobar"), 0xbf9cf968u);
  for (const std::string id : {"", "a", "foobar", "net.korvane.client.instance", "\xff\xfe unicode ✓"}) {
    for (const uid_t uid : {0u, 1000u, 65534u}) {
      const auto want = 30000 + referenceFnv1a(id + ":" + std::to_string(uid)) % 20000;
      EXPECT_EQ(portNumberFor(id, uid), want) << id << " " << uid;
      EXPECT_GE(portNumberFor(id, uid), 30000);
      EXPECT_LE(portNumberFor(id, uid), 49999);
    }
    EXPECT_EQ(portNumberFor(id), portNumberFor(id, ::getuid()));
    EXPECT_EQ(portFor(id), "127.0.0.1:" + std::to_string(portNumberFor(id, ::getuid())));
  }
  // Two users of one computer each have a port of their own.
  EXPECT_NE(portNumberFor("net.korvane.client.instance", 1000),
            portNumberFor("net.korvane.client.instance", 1001));
}

}  // namespace
}  // namespace korvane::single
