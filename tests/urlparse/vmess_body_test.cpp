#include "urlparse/vmess_body.hpp"

#include <gtest/gtest.h>

namespace korvane::urlparse {
namespace {

TEST(DecodeVMessBody, ReadsStringsAndNumbersExactly) {
  struct Case {
    const char* json;
    const char* ps;
    const char* port;  // the port value as the library writes it
  };
  const Case cases[] = {
      {R"({"ps":"a\"b\\c\/d\b\f\n\r\t"})", "a\"b\\c/d\b\f\n\r\t", "null"},
      {R"({"ps":"\u00e9\u20AC\ud83d\ude00 é😀"})", "é€😀 é😀", "null"},
      {R"( { "ps" : "x" , "port" : -0 } )", "x", "0"},
      {R"({"port":443})", "", "443"},
      {R"({"port":4.43e2})", "", "443.0"},
      {R"({"port":18446744073709551616})", "", "1.8446744073709552e+19"},
      {R"({"port":"443"})", "", "\"443\""},
      {R"({"port":{"a":[1,{"b":"}"}]}})", "", "{}"},
      {R"({"port":[]})", "", "[]"},
      {R"({"ps":"first","PS":"second"})", "second", "null"},
      {R"({"ps":null})", "", "null"},
      {"null", "", "null"},
  };
  for (const auto& c : cases) {
    auto body = decodeVMessBody(c.json);
    ASSERT_TRUE(body.has_value()) << c.json << ": " << body.error().Message();
    EXPECT_EQ(body->ps, c.ps) << c.json;
    EXPECT_EQ(body->port.dump(), c.port) << c.json;
  }
}

TEST(DecodeVMessBody, RefusesWhatIsNotJSONOrNotABody) {
  using namespace std::string_view_literals;
  const std::string_view syntax[] = {
      "",
      "{",
      R"({"ps":"x"} {})",
      R"({"ps":"x",})",
      R"({"ps" "x"})",
      R"({'ps':'x'})",
      R"({"ps":"\x"})",
      R"({"ps":"\ud83d"})",
      R"({"ps":"\ude00"})",
      "{\"ps\":\"\xff\"}",
      "{\"ps\":\"a\nb\"}",
      R"({"port":01})",
      R"({"port":1.})",
      R"({"port":.5})",
      R"({"port":+1})",
      R"({"port":1e400})",
      R"({"aid":[1,]})",
      R"({"aid":tru})",
      R"({"aid":{"a"}})",
      "{\"ps\":\"x\"}\0"sv,
  };
  for (const std::string_view text : syntax) {
    EXPECT_FALSE(decodeVMessBody(text).has_value()) << text;
  }
  const char* shape[] = {
      "[]", "\"text\"", "42", "true", R"({"ps":1})", R"({"id":[]})", R"({"add":{}})", R"({"net":false})"};
  for (const char* text : shape) {
    auto body = decodeVMessBody(text);
    ASSERT_FALSE(body.has_value()) << text;
    EXPECT_TRUE(body.error().Message().starts_with("cannot unmarshal")) << body.error().Message();
  }
}

}  // namespace
}  // namespace korvane::urlparse
