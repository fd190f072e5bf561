#include "sbox/config.hpp"

#include <gtest/gtest.h>

#include "config_env.hpp"
#include "sbox/sbox.hpp"
#include "support/temp_dir.hpp"

namespace korvane::sbox {
namespace {

TEST(EncodeConfig, WritesAlwaysMembersAndLeavesOutEmptyOnes) {
  Config c;
  c.Inbounds = {{.Type = "socks"}};
  c.Outbounds = {
      {.Type = "vless", .Transport = Transport{}, .TLS = TLS{.UTLS = UTLS{}, .Reality = Reality{}}}};
  c.Route = Route{};
  const std::string want = R"({
  "inbounds": [
    {
      "type": "socks"
    }
  ],
  "outbounds": [
    {
      "type": "vless",
      "transport": {},
      "tls": {
        "enabled": false,
        "utls": {
          "enabled": false,
          "fingerprint": ""
        },
        "reality": {
          "enabled": false,
          "public_key": ""
        }
      }
    }
  ],
  "route": {}
}
)";
  EXPECT_EQ(*EncodeConfig(c), want);
  EXPECT_EQ(*EncodeConfig(Config{}), "{\n  \"outbounds\": []\n}\n");
}

TEST(EncodeConfig, MapsAreWrittenWithAscendingKeys) {
  Config c;
  c.Log = {{"timestamp", true}, {"level", "warn"}};
  c.Experimental = {{"clash_api", {{"secret", "s"}, {"external_controller", "x"}}},
                    {"cache_file", {{"z", 1}, {"a", 2}}}};
  c.Outbounds = {{.Type = "vless", .Transport = Transport{.Headers = {{"X-B", "2"}, {"Host", "h"}}}}};
  const std::string text = *EncodeConfig(c);
  auto before = [&](const char* a, const char* b) { return text.find(a) < text.find(b); };
  EXPECT_TRUE(before("\"level\"", "\"timestamp\""));
  EXPECT_TRUE(before("\"cache_file\"", "\"clash_api\""));
  EXPECT_TRUE(before("\"a\"", "\"z\""));
  EXPECT_TRUE(before("\"external_controller\"", "\"secret\""));
  EXPECT_TRUE(before("\"Host\"", "\"X-B\""));
  EXPECT_TRUE(before("\"log\"", "\"outbounds\""));
  EXPECT_TRUE(before("\"outbounds\"", "\"experimental\""));
}

TEST(EncodeConfig, MapValuesOfEveryKindReadBackUnchanged) {
  Config c;
  c.DNS = {
      {"v", nlohmann::json::parse(
                R"({"b":[1,-2,3.5,1e300,true,null,{},[]],"a":{"x":"q\"\\/\b\f\n\r\t\u0001\u007f é 😀"}})")},
      {"n",
       nlohmann::json::parse(R"([[[]],[{"k":[{}]}], 18446744073709551615, -9223372036854775808, 0.1])")}};
  auto text = EncodeConfig(c);
  ASSERT_TRUE(text) << text.error().Message();
  auto back = DecodeConfig(*text);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(back->DNS, c.DNS);
  EXPECT_NE(text->find(R"("x": "q\"\\/\b\f\n\r\t\u0001)"), std::string::npos) << *text;
}

TEST(DecodeConfig, NamesTheFirstMistypedMember) {
  struct Case {
    const char* doc;
    const char* want;
  } cases[] = {
      {R"({"outbounds":[{"type":"vless","tls":{"enabled":1}}]})",
       "member config.outbounds[0].tls.enabled is not of type bool"},
      {R"({"outbounds":[{"type":"direct"},{"transport":{"headers":{"Host":2}}}]})",
       "member config.outbounds[1].transport.headers.Host is not of type string"},
      {R"({"route":{"rules":[{"port":[80,"443"]}]}})",
       "member config.route.rules[0].port[1] is not of type integer"},
      {R"({"inbounds":[{"listen_port":4294967296}]})",
       "member config.inbounds[0].listen_port is not of type integer"},
      {R"({"log":[]})", "member config.log is not of type object"},
      {R"([])", "the document is not a JSON object"},
      {R"({"outbounds":)",
       "invalid JSON at line 1, column 14: unexpected end of input; expected '[', '{', or a literal"},
  };
  for (const Case& c : cases) {
    auto got = DecodeConfig(c.doc);
    ASSERT_FALSE(got) << c.doc;
    EXPECT_EQ(got.error().Message(), c.want);
  }
  auto lenient = DecodeConfig(R"({"outbounds":[{"type":"vless","tag":null,"unknown":{}}]})");
  ASSERT_TRUE(lenient) << lenient.error().Message();
  EXPECT_EQ(lenient->Outbounds.at(0).Type, "vless");
}

TEST(EncodeConfig, BytesThatAreNotUTF8DoNotFailTheDocument) {
  Config c;
  // A lone continuation byte, a truncated sequence, an overlong form, a
  // surrogate; valid sequences around them stay.
  c.Outbounds = {{.Type = "vless",
                  .Transport = Transport{.Type = "ws", .Path = "/\xff\xfe\xe2\x82é\xc0\xaf\xed\xa0\x80😀"}}};
  auto text = EncodeConfig(c);
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  EXPECT_NE(text->find("\"path\": \"/\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << *text;
  EXPECT_NE(text->find("é"), std::string::npos);
  EXPECT_NE(text->find("😀\""), std::string::npos);
  // Whatever the replacement, the document is valid UTF-8 JSON.
  EXPECT_TRUE(nlohmann::json::accept(*text));
}

TEST(DecodeConfig, ReadsBackWhatWasWritten) {
  for (const char* name : {"appvpn_names_paths.json", "tun_custom_dns.json", "proxy_vless_reality.json"}) {
    const std::string text = testsupport::ReadFile(std::string(KORVANE_TEST_DATA_DIR) + "/" + name);
    auto config = DecodeConfig(text);
    ASSERT_TRUE(config.has_value()) << name << ": " << config.error().Message();
    EXPECT_EQ(*EncodeConfig(*config), text) << name;
  }
}

TEST(WriteConfigTemp, WritesTheSevenMembersToANewFile) {
  testing::ScopedTmpDir tmp;
  auto path = WriteConfigTemp({{"level", "info"}}, {{.Type = "socks", .ListenPort = 5}}, {},
                              Route{.Final = "proxy"}, {{"final", "remote"}}, {{"enabled", true}}, {});
  ASSERT_TRUE(path.has_value()) << path.error().Message();
  EXPECT_EQ(tmp.Files().size(), 1u);
  EXPECT_EQ(testsupport::ReadFile(*path), R"({
  "log": {
    "level": "info"
  },
  "inbounds": [
    {
      "type": "socks",
      "listen_port": 5
    }
  ],
  "outbounds": [],
  "route": {
    "final": "proxy"
  },
  "dns": {
    "final": "remote"
  },
  "ntp": {
    "enabled": true
  }
}
)");
}

}  // namespace
}  // namespace korvane::sbox
