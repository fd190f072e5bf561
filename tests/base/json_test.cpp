#include "base/json.hpp"

#include <gtest/gtest.h>

namespace korvane::base {
namespace {

TEST(AppendJsonString, EscapesAsTheBackendExpects) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"\\/", R"("q\"\\/")"},
      {"\b\f\n\r\t\x01\x7f", R"("\b\f\n\r\t\u0001)"
                             "\x7f\""},
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"\xc3\xa4\xf0\x9f\x98\x80", "\"\xc3\xa4\xf0\x9f\x98\x80\""},
      {"a\xff\xe2\x82", R"("a\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.want);
    EXPECT_TRUE(nlohmann::json::accept(out)) << out;
  }
}

TEST(ParseJson, ReadsStrayBytesAsReplacementsAndFailsInPlainWords) {
  auto doc = ParseJson("{\"k\":\"a\xff\"}");
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ((*doc)["k"], "a\xEF\xBF\xBD");

  auto bad = ParseJson("[1,]");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(),
            "invalid JSON at line 1, column 4: unexpected ']'; expected '[', '{', or a literal");
  auto huge = ParseJson("[1e999]");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().Message().find("[json.exception"), std::string::npos) << huge.error().Message();
}

}  // namespace
}  // namespace korvane::base
