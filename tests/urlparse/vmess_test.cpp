#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "urlparse/base64.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::urlparse {
namespace {

std::string encode(std::string_view data, bool urlSafe, bool padded) {
  const char* chars = urlSafe ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                              : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(data[i]) << 16 |
                       static_cast<unsigned char>(data[i + 1]) << 8 | static_cast<unsigned char>(data[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(chars[(n >> s) & 63]);
  }
  if (const std::size_t rest = data.size() - i; rest > 0) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out.push_back(chars[(n >> 18) & 63]);
    out.push_back(chars[(n >> 12) & 63]);
    if (rest == 2) out.push_back(chars[(n >> 6) & 63]);
    if (padded) out.append(3 - rest, '=');
  }
  return out;
}

std::string link(std::string_view body) { return "vmess://" + encode(body, false, true); }

base::Result<VMess> parse(const std::string& text) {
  auto parsed = ParseLink(text);
  if (!parsed) return base::Fail(parsed.error());
  const auto* v = std::get_if<VMess>(&*parsed);
  if (!v) return base::Fail("not a vmess record");
  return *v;
}

TEST(ParseVMess, ReadsTheBodyWithoutRegardToLetterCase) {
  auto got = parse(link(R"({"V":"2","PS":"Tokyo ⚡","Add":"jp.example","Port":"8443","ID":"uuid-1","aid":0,)"
                        R"("NET":"ws","type":"none","tls":"tls","path":"/v?ed=2048","host":"cdn.example",)"
                        R"("sni":"sni.example","scy":"auto","fp":"chrome","alpn":null})"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  const VMess want{.ID = "uuid-1",
                   .Host = "jp.example",
                   .Port = 8443,
                   .Net = "ws",
                   .Type = "none",
                   .TLS = "tls",
                   .Path = "/v?ed=2048",
                   .HostHeader = "cdn.example",
                   .SNI = "sni.example",
                   .Name = "Tokyo ⚡"};
  EXPECT_EQ(*got, want);
}

TEST(ParseVMess, DefaultsNetAndTLSAndTreatsNullAsEmpty) {
  auto got = parse(link(R"({"add":"h","port":443,"id":"u","net":null,"tls":"","ps":null})"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Net, "tcp");
  EXPECT_EQ(got->TLS, "none");
  EXPECT_EQ(got->Name, "");
}

TEST(ParseVMess, SkipsUnknownMembersWhateverTheyHold) {
  auto got = parse(
      link(R"({"aid":{"id":7,"x":["s",{"port":0}]},"add":"h","alpn":[1,null],"port":[443][0],"id":"u"})"));
  ASSERT_FALSE(got.has_value());  // "[443][0]" is not JSON
  got = parse(link(R"({"aid":{"id":7,"x":["s",{"port":0}]},"add":"h","alpn":[1,null],"port":443,"id":"u"})"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Port, 443);
  EXPECT_EQ(got->ID, "u");
  // A later spelling of a member wins.
  got = parse(link(R"({"add":"a","port":1,"id":"u","ADD":"b"})"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Host, "b");
}

TEST(ParseVMess, EveryBase64VariantGivesTheSameRecord) {
  // Lengths 0, 1 and 2 modulo 3 exercise both padding shapes; the "?>" byte
  // pairs give "+" and "/" in the standard alphabet.
  for (const std::string body :
       {R"({"add":"h","port":1,"id":"u","ps":"?>?>"})", R"({"add":"h","port":1,"id":"u","ps":"?>?>x"})",
        R"({"add":"h","port":1,"id":"u","ps":"?>?>xy"})"}) {
    const auto want = parse(link(body));
    ASSERT_TRUE(want.has_value()) << want.error().Message();
    for (const bool urlSafe : {false, true}) {
      for (const bool padded : {true, false}) {
        auto got = parse("vmess://" + encode(body, urlSafe, padded));
        ASSERT_TRUE(got.has_value()) << body << " urlSafe=" << urlSafe << " padded=" << padded;
        EXPECT_EQ(*got, *want);
      }
    }
  }
}

TEST(DecodeAnyBase64, TriesEveryVariantThenRepairsThePadding) {
  EXPECT_EQ(decodeAnyBase64("YQ=="), "a");
  EXPECT_EQ(decodeAnyBase64("YQ"), "a");
  EXPECT_EQ(decodeAnyBase64("-_8"), "\xfb\xff");
  EXPECT_EQ(decodeAnyBase64("+/8="), "\xfb\xff");
  // Only the repair step reads a text whose padding was cut short.
  EXPECT_EQ(decodeAnyBase64("YWI="), "ab");
  EXPECT_EQ(decodeAnyBase64("YQ="), "a");
  EXPECT_EQ(decodeAnyBase64("YQ=A"), std::nullopt);
  EXPECT_EQ(decodeAnyBase64("Y"), std::nullopt);
  EXPECT_EQ(decodeAnyBase64("-/8"), std::nullopt);  // two alphabets mixed
  // Stray bits in the last character are ignored, as link writers leave them.
  EXPECT_EQ(decodeAnyBase64("QR"), "A");
  EXPECT_EQ(decodeAnyBase64("QR=="), "A");
}

TEST(ParseVMessPort, AcceptsWholeNumbersAndDigitTexts) {
  struct Case {
    const char* json;
    int port;  // 0: fails
    const char* error;
  };
  const Case cases[] = {
      {"443", 443, ""},
      {"\"443\"", 443, ""},
      {"443.0", 443, ""},
      {"65535", 65535, ""},
      {"443.5", 0, "vmess port invalid"},
      {"0", 0, "vmess port invalid"},
      {"-1", 0, "vmess port invalid"},
      {"65536", 0, "vmess port invalid"},
      {"1e30", 0, "vmess port invalid"},
      {"18446744073709551615", 0, "vmess port invalid"},
      {"null", 0, "vmess port invalid"},
      {"true", 0, "vmess port invalid"},
      {"[443]", 0, "vmess port invalid"},
      {"{}", 0, "vmess port invalid"},
      {"\"44a\"", 0, "invalid port"},
      {"\" 443\"", 0, "invalid port"},
      {"\"\"", 0, "invalid port range"},
      {"\"70000\"", 0, "invalid port range"},
  };
  for (const auto& c : cases) {
    auto got = parseVMessPort(nlohmann::json::parse(c.json));
    if (c.port != 0) {
      ASSERT_TRUE(got.has_value()) << c.json;
      EXPECT_EQ(*got, c.port) << c.json;
    } else {
      ASSERT_FALSE(got.has_value()) << c.json;
      EXPECT_EQ(got.error().Message(), c.error) << c.json;
    }
  }
}

TEST(ParseVMess, FailsWithItsOwnTexts) {
  struct Case {
    std::string link;
    const char* error;  // whole message, or the prefix of a wrapped one
    bool prefix;
  };
  const Case cases[] = {
      {link(R"({"add":"h","id":"u"})"), "vmess port invalid", false},
      {link("null"), "vmess port invalid", false},
      {link(R"({"add":"h","port":{"n":443},"id":"u"})"), "vmess port invalid", false},
      {link(R"({"add":"h","port":1,"id":"u","net":["ws"]})"), "vmess json: ", true},
      {link(R"({"add":"h","port":1,"id":"u","tls":true})"), "vmess json: ", true},
      {link(R"({"add":"h","port":"4x","id":"u"})"), "invalid port", false},
      {link(R"({"add":"","port":1,"id":"u"})"), "vmess missing add/port/id", false},
      {link(R"({"add":"h","port":1})"), "vmess missing add/port/id", false},
      {link(R"({"v":2,"add":"h","port":1,"id":"u"})"), "vmess json: ", true},
      {link(R"({"add":"h","port":1,"id":7})"), "vmess json: ", true},
      {link(R"({"add":"h","port":1,"id":"u"} x)"), "vmess json: ", true},
      {link(R"([1,2])"), "vmess json: ", true},
      {link(R"("text")"), "vmess json: ", true},
      {link(R"({"add":"h",)"), "vmess json: ", true},
      {link(R"({"add":"h","port":1,"id":"u"})") + "#name", "vmess base64: invalid base64", false},
      {"vmess://not*base64", "vmess base64: invalid base64", false},
      {"vmess://user@" + link(R"({"add":"h","port":1,"id":"u"})").substr(8), "vmess base64: invalid base64",
       false},
  };
  for (const auto& c : cases) {
    auto got = parse(c.link);
    ASSERT_FALSE(got.has_value()) << c.link;
    if (c.prefix) {
      EXPECT_EQ(got.error().Message().rfind(c.error, 0), 0u) << got.error().Message();
    } else {
      EXPECT_EQ(got.error().Message(), c.error) << c.link;
    }
  }
}

TEST(ParseVMess, WrappersKeepTheInnerErrorReachable) {
  auto b64 = parse("vmess://!!!");
  ASSERT_FALSE(b64.has_value());
  ASSERT_EQ(b64.error().Unwrap().size(), 1u);
  EXPECT_EQ(b64.error().Unwrap()[0].Message(), "invalid base64");

  auto json = parse(link(R"({"v":2})"));
  ASSERT_FALSE(json.has_value());
  ASSERT_EQ(json.error().Unwrap().size(), 1u);
  EXPECT_EQ("vmess json: " + json.error().Unwrap()[0].Message(), json.error().Message());
}

TEST(ParseVMess, AcceptsAVTextAndAnEmptyFragment) {
  EXPECT_TRUE(parse(link(R"({"v":"2","add":"h","port":1,"id":"u"})")).has_value());
  EXPECT_TRUE(parse(link(R"({"add":"h","port":1,"id":"u"})") + "#").has_value());
}

TEST(LinkAccessors, ReadHostAndPortOfEitherKind) {
  const Link vless = *ParseLink("vless://id@[::1]:8443");
  const Link vmess = *ParseLink(link(R"({"add":"m.example","port":"2053","id":"u"})"));
  EXPECT_EQ(LinkHost(vless), "::1");
  EXPECT_EQ(LinkPort(vless), 8443);
  EXPECT_EQ(LinkHost(vmess), "m.example");
  EXPECT_EQ(LinkPort(vmess), 2053);
}

}  // namespace
}  // namespace korvane::urlparse
