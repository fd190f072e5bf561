/*
 * Checks how the response decoders treat bad input: bytes that are not UTF-8 are repaired inside
 * the decoded strings, while broken JSON or a value of the wrong type fails with a readable
 * message.
 */
#include "api/records.hpp"

#include <gtest/gtest.h>

namespace korvane::api {
namespace {

TEST(DecodeProfileResponse, AByteThatIsNotUTF8BecomesAReplacementCharacter) {
  // \xff can start no UTF-8 sequence, and \xc3 opens a two-byte one that the closing quote cuts
  // short; each becomes one U+FFFD, the bytes EF BF BD.
  auto p = DecodeProfileResponse(
      "{\"data\":{\"profile\":{\"email\":\"a\xff@example.test\"},\"links\":[\"vless://x#Caf\xc3\"]}}");
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->Data.Profile.Email, "a\xEF\xBF\xBD@example.test");
  EXPECT_EQ(p->Data.Links, (std::vector<std::string>{"vless://x#Caf\xEF\xBF\xBD"}));
}

TEST(DecodeResponses, FailuresReadAsPlainText) {
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n", "unexpected end of JSON input"},
      {"<html>", "invalid JSON at line 1, column 1: invalid literal"},
      {"{\"data\":",
       "invalid JSON at line 1, column 9: unexpected end of input; expected '[', '{', or a literal"},
      {"{\"data\":{\"profile\":{\"totalGB\":\"1\"}}}",
       "json: cannot unmarshal string into field \"totalGB\" of type int64"},
  };
  for (const Case& c : cases) {
    auto p = DecodeProfileResponse(c.body);
    ASSERT_FALSE(p) << c.body;
    EXPECT_EQ(p.error().Message(), c.want) << c.body;
  }
  auto login = DecodeLoginResponse("{\"success\":tru}");
  ASSERT_FALSE(login);
  // The JSON library puts this prefix in its own exception texts, which must not reach the
  // message.
  EXPECT_EQ(login.error().Message().find("json.exception"), std::string::npos) << login.error().Message();
}

}  // namespace
}  // namespace korvane::api
