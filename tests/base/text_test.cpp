#include "base/text.hpp"

#include <gtest/gtest.h>

namespace korvane::base {
namespace {

TEST(Text, TrimFoldAndLower) {
  EXPECT_EQ(TrimSpace(" \t\r\n show \v\f"), "show");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace(""), "");
  EXPECT_EQ(TrimSpace("a b"), "a b");
  // Unicode white space as UTF-8: NBSP, ideographic space, NEL, line separator.
  EXPECT_EQ(TrimSpace("\xc2\xa0"), "");
  EXPECT_EQ(TrimSpace("\xe3\x80\x80 name\xc2\x85\xe2\x80\xa8"), "name");
  EXPECT_EQ(TrimSpace("\xc2\xa0\xf0\x9f\x98\x80\xc2\xa0"), "\xf0\x9f\x98\x80");
  // Not white space: a lone 0xa0 byte, zero-width space U+200B.
  EXPECT_EQ(TrimSpace("\xa0x\xa0"), "\xa0x\xa0");
  EXPECT_EQ(TrimSpace("\xe2\x80\x8bx"), "\xe2\x80\x8bx");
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
      {"a", 1},        {"\xc3\xa4", 2},     {"\xe2\x82\xac", 3}, {"\xf0\x9f\x98\x80", 4},
      {"\xc0\xaf", 0}, {"\xe0\x80\xaf", 0}, {"\xed\xa0\x80", 0}, {"\xf4\x90\x80\x80", 0},
      {"\xc3", 0},     {"\x80", 0},         {"\xff", 0},         {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UTF8SequenceLength(c.bytes, 0), c.want) << testing::PrintToString(c.bytes);
}

TEST(Text, ToValidUTF8ReplacesEachStrayByte) {
  EXPECT_EQ(ToValidUTF8("ok \xc3\xa4"), "ok \xc3\xa4");
  EXPECT_EQ(ToValidUTF8("a\xff"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated sequence is two stray bytes; an overlong form too.
  EXPECT_EQ(ToValidUTF8("\xe2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(ToValidUTF8("\xc0\xaf"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace korvane::base
