#include "sbox/builders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "config_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane::sbox {
namespace {

using nlohmann::json;

json buildDoc(const std::string& text, const Ports& ports = testing::FixedPorts()) {
  auto link = urlparse::ParseLink(text);
  EXPECT_TRUE(link.has_value()) << text;
  if (!link) return {};
  auto config = BuildForLink(*link, ports, std::nullopt);
  EXPECT_TRUE(config.has_value()) << text << ": " << (config ? "" : config.error().Message());
  if (!config) return {};
  return json::parse(*EncodeConfig(*config));
}

std::string vmessLink(const json& body) {
  static const char* kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string data = body.dump();
  std::string out = "vmess://";
  for (std::size_t i = 0; i < data.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) n |= static_cast<unsigned char>(data[i + 2]);
    out += kChars[(n >> 18) & 63];
    out += kChars[(n >> 12) & 63];
    out += i + 1 < data.size() ? kChars[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kChars[n & 63] : '=';
  }
  return out;
}

TEST(ChooseBuilder, PicksByTransportAlone) {
  struct Case {
    std::string link;
    BuilderKind want;
  };
  const Case cases[] = {
      {"vless://id@h:1?type=ws", BuilderKind::VlessWS},
      {"vless://id@h:1?type=WS", BuilderKind::VlessTCP},
      {"vless://id@h:1?type=grpc", BuilderKind::VlessTCP},
      {"vless://id@h:1?type=http", BuilderKind::VlessTCP},
      {"vless://id@h:1", BuilderKind::VlessTCP},
      {vmessLink({{"add", "h"}, {"port", 1}, {"id", "u"}, {"net", "ws"}}), BuilderKind::VMessWS},
      {vmessLink({{"add", "h"}, {"port", 1}, {"id", "u"}, {"net", "h2"}, {"type", "http"}}),
       BuilderKind::VMessTCP},
      {vmessLink({{"add", "h"}, {"port", 1}, {"id", "u"}}), BuilderKind::VMessTCP},
  };
  for (const auto& c : cases) {
    auto link = urlparse::ParseLink(c.link);
    ASSERT_TRUE(link.has_value()) << c.link;
    EXPECT_EQ(ChooseBuilder(*link), c.want) << c.link;
  }
}

// The proxy outbound's transport and TLS for each link shape.
TEST(Builders, ProxyOutboundFollowsTheLink) {
  struct Case {
    std::string link;
    json transport;  // null: none
    json tls;        // null: none
  };
  const json noTransport;
  const Case cases[] = {
      {"vless://id@h.example:443?type=grpc&security=tls",
       noTransport,
       {{"enabled", true}, {"server_name", "h.example"}}},
      {"vless://id@h.example:443?type=tcp&security=tls&sni=s.example&fp=chrome",
       noTransport,
       {{"enabled", true}, {"server_name", "s.example"}}},
      {"vless://id@h.example:443?type=http&path=%2Fup",
       {{"type", "http"}, {"path", "/up"}, {"headers", {{"Host", "h.example"}}}, {"host", {"h.example"}}},
       nullptr},
      {"vless://id@h.example:443?type=ws&security=reality&pbk=K&fp=chrome",
       {{"type", "ws"}, {"path", "/"}, {"headers", {{"Host", "h.example"}}}},
       nullptr},
      {"vless://id@h.example:443?type=ws&security=tls&host=front.example&path=%2Fw",
       {{"type", "ws"}, {"path", "/w"}, {"headers", {{"Host", "front.example"}}}},
       {{"enabled", true}, {"server_name", "h.example"}}},
      {"vless://id@h.example:443?security=reality&pbk=K&sid=ab&fp=firefox&sni=www.example",
       noTransport,
       {{"enabled", true},
        {"server_name", "www.example"},
        {"utls", {{"enabled", true}, {"fingerprint", "firefox"}}},
        {"reality", {{"enabled", true}, {"public_key", "K"}, {"short_id", "ab"}}}}},
      {"vless://id@h.example:443?security=reality&pbk=K",
       noTransport,
       {{"enabled", true},
        {"server_name", "h.example"},
        {"utls", {{"enabled", true}, {"fingerprint", "chrome"}}},
        {"reality", {{"enabled", true}, {"public_key", "K"}}}}},
      {vmessLink({{"add", "m.example"}, {"port", 1}, {"id", "u"}, {"type", "http"}, {"host", "hh"}}),
       {{"type", "http"}, {"path", "/"}, {"headers", {{"Host", "hh"}}}, {"host", {"hh"}}},
       nullptr},
      {vmessLink(
           {{"add", "m.example"}, {"port", 1}, {"id", "u"}, {"net", "ws"}, {"type", "http"}, {"tls", "tls"}}),
       {{"type", "ws"}, {"path", "/"}, {"headers", {{"Host", "m.example"}}}},
       {{"enabled", true}, {"server_name", "m.example"}}},
      {vmessLink({{"add", "m.example"}, {"port", 1}, {"id", "u"}, {"tls", "TLS"}, {"sni", "x"}}), noTransport,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const json doc = buildDoc(c.link);
    ASSERT_EQ(doc["outbounds"].size(), 2u);
    const json& proxy = doc["outbounds"][0];
    EXPECT_EQ(proxy["tag"], "proxy");
    EXPECT_EQ(doc["outbounds"][1], json({{"type", "direct"}, {"tag", "direct"}}));
    EXPECT_EQ(proxy.contains("transport") ? proxy["transport"] : json(), c.transport);
    EXPECT_EQ(proxy.contains("tls") ? proxy["tls"] : json(), c.tls);
  }
}

TEST(Builders, KindSpecificMembers) {
  const json vless =
      buildDoc("vless://id@h:443?security=reality&pbk=K&flow=xtls-rprx-vision")["outbounds"][0];
  EXPECT_EQ(vless["type"], "vless");
  EXPECT_EQ(vless["flow"], "xtls-rprx-vision");
  EXPECT_FALSE(vless.contains("security"));
  EXPECT_FALSE(buildDoc("vless://id@h:443")["outbounds"][0].contains("flow"));

  const json vmess = buildDoc(vmessLink({{"add", "m"}, {"port", "8443"}, {"id", "u"}}))["outbounds"][0];
  EXPECT_EQ(vmess, json({{"type", "vmess"},
                         {"tag", "proxy"},
                         {"server", "m"},
                         {"server_port", 8443},
                         {"uuid", "u"},
                         {"security", "auto"}}));
}

TEST(Builders, StatisticsEndpointOnlyWithAPort) {
  Ports ports = testing::FixedPorts();
  EXPECT_EQ(buildDoc("vless://id@h:443", ports)["experimental"],
            json({{"clash_api", {{"external_controller", "127.0.0.1:20810"}, {"secret", ports.Secret}}}}));
  ports.Stats = 0;
  EXPECT_FALSE(buildDoc("vless://id@h:443", ports).contains("experimental"));
}

TEST(NewBuilders, RealityWithoutPublicKeyFailsBeforeAnyFile) {
  testing::ScopedTmpDir tmp;
  auto link = urlparse::ParseLink("vless://id@h:443?security=reality&sid=ab");
  auto file = NewForLink(*link, testing::FixedPorts(), std::nullopt);
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().Message(), "REALITY config missing public key (pbk)");
  EXPECT_TRUE(tmp.Files().empty());
}

TEST(NewBuilders, EachRunGetsItsOwnPrivateFileAndSecret) {
  testing::ScopedTmpDir tmp;
  const auto link = *urlparse::ParseLink("vless://id@h:443?type=ws");
  Ports ports{.SOCKS = 1, .HTTP = 2, .Stats = 3, .Secret = ""};
  auto a = NewForLink(link, ports, std::nullopt);
  auto b = NewForLink(link, ports, std::nullopt);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE((*a)->CfgPath, (*b)->CfgPath);
  for (const auto& f : {*a, *b}) {
    const std::filesystem::path path(f->CfgPath);
    EXPECT_EQ(path.parent_path(), tmp.ConfigDir());
    EXPECT_TRUE(path.filename().string().starts_with("sbox-")) << path;
    EXPECT_EQ(path.extension(), ".json");
    struct stat st {};
    ASSERT_EQ(::stat(f->CfgPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The secret the caller will send is the one the engine reads.
    EXPECT_EQ(f->Ports.Secret.size(), 64u);
    EXPECT_EQ(json::parse(testsupport::ReadFile(path))["experimental"]["clash_api"]["secret"],
              f->Ports.Secret);
  }
  EXPECT_NE((*a)->Ports.Secret, (*b)->Ports.Secret);

  // A caller's own secret is kept.
  ports.Secret = "given";
  auto c = NewVlessWS(std::get<urlparse::Vless>(link), ports, std::nullopt);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ((*c)->Ports.Secret, "given");
  EXPECT_EQ((*c)->Ports.SOCKS, 1);
}

TEST(NewBuilders, UnwritableTempDirFailsWithoutAFile) {
  testing::ScopedTmpDir tmp;
  ::setenv("TMPDIR", (tmp.Path() / "missing").c_str(), 1);
  auto file = NewForLink(*urlparse::ParseLink("vless://id@h:443"), testing::FixedPorts(), std::nullopt);
  ASSERT_FALSE(file.has_value());
  EXPECT_NE(file.error().Message().find("missing"), std::string::npos) << file.error().Message();
  EXPECT_TRUE(tmp.Files().empty());
}

TEST(NewStatsSecret, IsLongRandomHex) {
  auto a = NewStatsSecret();
  auto b = NewStatsSecret();
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace korvane::sbox
