#include "sbox/diagnostics.hpp"

#include <gtest/gtest.h>

#include "config_env.hpp"
#include "sbox/builders.hpp"
#include "support/temp_dir.hpp"

namespace korvane::sbox {
namespace {

TEST(ReadDiagnosticSummary, ReportsAnAppVPNDocument) {
  testing::ScopedTmpDir tmp;
  TunOptions tun = DefaultTunOptions();
  tun.IncludeApps = {"firefox", "/usr/bin/telegram", "chromium"};
  auto file =
      NewForLink(*urlparse::ParseLink("vless://id@h:443?type=ws&security=tls"), testing::FixedPorts(), tun);
  ASSERT_TRUE(file.has_value()) << file.error().Message();
  auto got = ReadDiagnosticSummary((*file)->CfgPath);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  const DiagnosticSummary want{.AutoRoute = true,
                               .StrictRoute = false,
                               .AutoDetectInterface = true,
                               .RouteFinal = "direct",
                               .ProcessNameRules = 2,
                               .ProcessPathRules = 1,
                               .DNSHijackBeforeApps = true,
                               .DNSFinal = "remote",
                               .DNSFinalDetour = "proxy",
                               .TUNIPv4 = true,
                               .TUNIPv6 = true};
  EXPECT_EQ(*got, want);

  // A proxy-mode document has none of it.
  auto proxy = NewForLink(*urlparse::ParseLink("vless://id@h:443"), testing::FixedPorts(), std::nullopt);
  ASSERT_TRUE(proxy.has_value());
  EXPECT_EQ(*ReadDiagnosticSummary((*proxy)->CfgPath), DiagnosticSummary{});
  // The handle the builder returns reads the same file back.
  ASSERT_TRUE((*proxy)->DiagnosticSummary().has_value());
  EXPECT_EQ(*(*proxy)->DiagnosticSummary(), DiagnosticSummary{});
}

TEST(Summarize, HijackMustStandBeforeTheFirstProgramRule) {
  auto rules = [](std::vector<RouteRule> r) {
    Config c;
    c.Route = Route{.Rules = std::move(r)};
    return Summarize(c).DNSHijackBeforeApps;
  };
  const RouteRule hijack{.Action = "hijack-dns"};
  const RouteRule apps{.Outbound = "proxy", .ProcessName = {"a"}};
  EXPECT_TRUE(rules({hijack, apps}));
  EXPECT_FALSE(rules({apps, hijack}));
  EXPECT_TRUE(rules({hijack}));
  EXPECT_FALSE(rules({apps}));
  EXPECT_FALSE(rules({}));

  Config c;
  c.Inbounds = {{.Type = "tun", .Address = {"10.0.0.1", "fd00::1/129", "10.0.0.1/24"}, .AutoRoute = true},
                {.Type = "socks", .Address = {"fd00::1/64"}}};
  c.DNS = {{"final", "r"},
           {"servers", {{{"tag", "x"}, {"detour", "a"}}, {{"tag", "r"}}, {{"tag", "r"}, {"detour", "b"}}}}};
  const DiagnosticSummary s = Summarize(c);
  EXPECT_TRUE(s.AutoRoute);
  EXPECT_TRUE(s.TUNIPv4);
  EXPECT_FALSE(s.TUNIPv6);
  EXPECT_EQ(s.DNSFinal, "r");
  EXPECT_EQ(s.DNSFinalDetour, "");  // the first server tagged "r" has none
}

TEST(ReadDiagnosticSummary, FailsOnUnreadableOrMistypedFiles) {
  testsupport::TempDir dir;
  auto missing = ReadDiagnosticSummary((dir / "none.json").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message().rfind("read sing-box diagnostic config: ", 0), 0u);

  for (const char* text : {"{", R"({"route": {"rules": [{"process_name": "firefox"}]}})",
                           R"({"inbounds": [{"type": "tun", "auto_route": "yes"}]})", "[]"}) {
    dir.Write("bad.json", text);
    auto got = ReadDiagnosticSummary((dir / "bad.json").string());
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_EQ(got.error().Message().rfind("parse sing-box diagnostic config: ", 0), 0u)
        << got.error().Message();
  }
}

}  // namespace
}  // namespace korvane::sbox
