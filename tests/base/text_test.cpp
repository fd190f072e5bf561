#include "base/text.hpp"

#include <gtest/gtest.h>

namespace korvane::base {
namespace {

TEST(Text, TrimFoldAndLower) {
  EXPECT_EQ(TrimSpace(" \t\r\n show \v\f"), "show");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace(""), "");
  EXPECT_EQ(TrimSpace("a b"), "a b");
  EXPECT_TRUE(EqualFold("Content-Encoding", "content-ENCODING"));
  EXPECT_FALSE(EqualFold("gzip", "gzip "));
  EXPECT_FALSE(EqualFold("\xc3\x84", "\xc3\xa4"));  // only ASCII letters fold
  EXPECT_EQ(ToLowerASCII("MiXeD-\xc3\x84"), "mixed-\xc3\x84");
}

TEST(Text, UTF8SequenceLengthTable) {
  struct Case {
    std::string bytes;
    std::size_t want;
  };
  const Case cases[] = {
      {"a", 1},          {"\xc3\xa4", 2},     {"\xe2\x82\xac", 3}, {"\xf0\x9f\x98\x80", 4},
      {"\xc0\xaf", 0},   {"\xe0\x80\xaf", 0}, {"\xed\xa0\x80", 0}, {"\xf4\x90\x80\x80", 0},
      {"\xc3", 0},       {"\x80", 0},         {"\xff", 0},         {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(UTF8SequenceLength(c.bytes, 0), c.want) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace korvane::base
