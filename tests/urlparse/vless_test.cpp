#include <gtest/gtest.h>

#include "urlparse/urlparse.hpp"

namespace korvane::urlparse {
namespace {

Vless mustVless(const std::string& link) {
  auto parsed = ParseLink(link);
  EXPECT_TRUE(parsed.has_value()) << link << ": " << (parsed ? "" : parsed.error().Message());
  if (!parsed) return {};
  const auto* v = std::get_if<Vless>(&*parsed);
  EXPECT_NE(v, nullptr) << link;
  return v ? *v : Vless{};
}

TEST(ParseVless, ReadsEveryField) {
  const Vless got = mustVless(
      "vless://6f1c0e1e-2a4b-4c3d-9e8f-0a1b2c3d4e5f:ignored@edge.example.net:443"
      "?type=ws&path=%252Fws%253Fed%253D2048&security=reality&sni=www.cdn.example&alpn=h2%2Chttp%2F1.1"
      "&host=front.example&pbk=PUBKEY&sid=ab12&fp=chrome&flow=xtls-rprx-vision&extra=1&type=grpc"
      "#%F0%9F%87%A9%F0%9F%87%AA%20Frankfurt");
  const Vless want{.ID = "6f1c0e1e-2a4b-4c3d-9e8f-0a1b2c3d4e5f",
                   .Host = "edge.example.net",
                   .Port = 443,
                   .Type = "ws",
                   .Path = "/ws?ed=2048",
                   .Security = "reality",
                   .SNI = "www.cdn.example",
                   .ALPN = "h2,http/1.1",
                   .HostHeader = "front.example",
                   .Name = "🇩🇪 Frankfurt",
                   .PublicKey = "PUBKEY",
                   .ShortID = "ab12",
                   .Fingerprint = "chrome",
                   .Flow = "xtls-rprx-vision"};
  EXPECT_EQ(got, want);
}

TEST(ParseVless, RealWorldShapes) {
  struct Case {
    const char* link;
    const char* host;
    int port;
    const char* type;
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"VLESS://id@h.example:443", "h.example", 443, "tcp", "", ""},
      {"vless://id@h:1?type=", "h", 1, "tcp", "", ""},
      {"vless://id@[2001:db8::7]:8443?type=grpc", "2001:db8::7", 8443, "grpc", "", ""},
      {"vless://id@h:443?path=%252Fws", "h", 443, "tcp", "/ws", ""},
      {"vless://id@h:443?path=%2Fws%25", "h", 443, "tcp", "", ""},  // second decoding fails
      {"vless://id@h:443?path=a%2Bb", "h", 443, "tcp", "a b", ""},
      {"vless://id@h:443?path=/p&Type=ws", "h", 443, "tcp", "/p", ""},  // keys are case-sensitive
      {"vless://id@h:443?path=%zz&type=ws", "h", 443, "ws", "", ""},    // broken pair dropped
      {"vless://id@h:443?type=ws#🔥 Fast | DE #1", "h", 443, "ws", "", "🔥 Fast | DE #1"},
      {"vless://id@h:443?security=tls&sni=a b#Name With Spaces", "h", 443, "tcp", "", "Name With Spaces"},
      {"vless://id@h:00443", "h", 443, "tcp", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const Vless v = mustVless(c.link);
    EXPECT_EQ(v.Host, c.host);
    EXPECT_EQ(v.Port, c.port);
    EXPECT_EQ(v.Type, c.type);
    EXPECT_EQ(v.Path, c.path);
    EXPECT_EQ(v.Name, c.name);
  }
}

TEST(ParseVless, FailsWithItsOwnTexts) {
  struct Case {
    const char* link;
    const char* error;
  };
  const Case cases[] = {
      {"vless://h.example:443", "VLESS id (uuid) missing before @"},
      {"vless://@h.example:443", "VLESS id (uuid) missing before @"},
      {"vless://:pw@h.example:443", "VLESS id (uuid) missing before @"},
      {"vless:opaque", "VLESS id (uuid) missing before @"},
      {"vless://id@:443", "host missing"},
      {"vless://id@h.example", "port missing"},
      {"vless://id@h.example:", "port missing"},
      {"vless://id@[::1]", "port missing"},
      {"vless://id@h.example:0", "invalid port range"},
      {"vless://id@h.example:70000", "invalid port range"},
      {"vless://id@h.example:99999999999999999999999", "invalid port range"},
      {"ftp://id@h.example:21", "unsupported scheme: ftp"},
      {"h.example:443", "unsupported scheme: h.example"},
      {"just text", "unsupported scheme: "},
  };
  for (const auto& c : cases) {
    auto parsed = ParseLink(c.link);
    ASSERT_FALSE(parsed.has_value()) << c.link;
    EXPECT_EQ(parsed.error().Message(), c.error) << c.link;
  }
}

TEST(ParseVless, URLParserErrorsPassThroughWithoutTheLink) {
  auto parsed = ParseLink("vless://secret-uuid@host:44x3");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().Message().rfind("parse url: ", 0), 0u) << parsed.error().Message();
  // The link carries the user's credential; the message must not repeat it.
  EXPECT_EQ(parsed.error().Message().find("secret-uuid"), std::string::npos);
}

}  // namespace
}  // namespace korvane::urlparse
