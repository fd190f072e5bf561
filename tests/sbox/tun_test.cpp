#include "sbox/tun.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "sbox/sbox.hpp"

namespace korvane::sbox {
namespace {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultTunOptions, StackComesFromTheEnvironment) {
  const std::pair<const char*, const char*> cases[] = {
      {" System\t", "system"}, {"MIXED", "mixed"}, {"gvisor", "gvisor"},
      {"lwip", "gvisor"},      {"", "gvisor"},     {nullptr, "gvisor"},
  };
  for (const auto& [value, want] : cases) {
    ScopedEnv env("KORVANE_TUN_STACK", value);
    EXPECT_EQ(DefaultTunOptions().Stack, want) << (value ? value : "(unset)");
  }
  ScopedEnv env("KORVANE_TUN_STACK", nullptr);
  const TunOptions o = DefaultTunOptions();
  EXPECT_EQ(o.InterfaceName, "Korvane_Tun");
  EXPECT_EQ(o.MTU, 1350);
  EXPECT_EQ(o.Address, (std::vector<std::string>{"198.18.0.1/30", "fdfe:dcba:9876::1/126"}));
  EXPECT_TRUE(o.AutoRoute);
  EXPECT_FALSE(o.StrictRoute);
  EXPECT_TRUE(o.AutoDetectInterface);
  EXPECT_TRUE(o.UseIranFallback);
  EXPECT_TRUE(o.IncludeApps.empty());
  EXPECT_TRUE(o.CustomDNS.empty());
}

TEST(NormalizeDNSAddrs, KeepsDistinctIPv4InFirstSeenOrder) {
  using V = std::vector<std::string>;
  const std::pair<V, V> cases[] = {
      {{"1.1.1.1", " 1.1.1.1", "2606:4700::1111", "dns.google", ""}, {"1.1.1.1"}},
      {{"9.9.9.9", "8.8.4.4\t", "9.9.9.9"}, {"9.9.9.9", "8.8.4.4"}},
      {{"::1", "2001:4860:4860::8888", "::ffff:1.2.3.4"}, {}},
      {{"1.2.3.4:53", "1.2.3", "1.2.3.256", "01.2.3.4", "1.2.3.4/32"}, {}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalizeDNSAddrs(in), want);
}

TEST(SplitAppMatchers, SeparatesNamesFromPathsAndDropsRepeats) {
  const auto [names, paths] =
      splitAppMatchers({"Firefox", " firefox ", "/usr/bin/Telegram", "  /USR/BIN/telegram  ", "", "   ",
                        "C:\\x.exe", "flatpak:org.app", "Code", "telegram"});
  EXPECT_EQ(names, (std::vector<std::string>{"Firefox", "Code", "telegram"}));
  EXPECT_EQ(paths, (std::vector<std::string>{"/usr/bin/Telegram", "C:\\x.exe", "flatpak:org.app"}));
}

Config tunConfig(std::vector<std::string> apps, std::vector<std::string> dns, bool fallback) {
  Config config = BuildBaseConfig(Ports{.SOCKS = 1, .HTTP = 2, .Stats = 0, .Secret = ""});
  config.Outbounds = {{.Type = "vless", .Tag = "proxy"}, {.Type = "direct", .Tag = "direct"}};
  TunOptions o = DefaultTunOptions();
  o.Stack = "system";
  o.StrictRoute = true;
  o.IncludeApps = std::move(apps);
  o.CustomDNS = std::move(dns);
  o.UseIranFallback = fallback;
  ApplyTunMode(&config, &o);
  return config;
}

std::vector<std::string> serverTags(const Config& c) {
  std::vector<std::string> tags;
  for (const auto& s : c.DNS.at("servers")) tags.push_back(s.at("tag"));
  return tags;
}

TEST(ApplyTunMode, AddsTheTunInboundAfterTheProxyInbounds) {
  const Config c = tunConfig({}, {}, true);
  ASSERT_EQ(c.Inbounds.size(), 3u);
  EXPECT_EQ(c.Inbounds[0].Tag, "socks-in");
  EXPECT_EQ(c.Inbounds[1].Tag, "http-in");
  const Inbound& tun = c.Inbounds[2];
  EXPECT_EQ(tun.Type, "tun");
  EXPECT_EQ(tun.Tag, "tun-in");
  EXPECT_EQ(tun.Stack, "system");
  EXPECT_TRUE(tun.StrictRoute);
  EXPECT_TRUE(tun.Listen.empty());
  EXPECT_EQ(tun.ListenPort, 0);
}

TEST(ApplyTunMode, ProgramRulesDecideTheFinalOutbound) {
  struct Case {
    std::vector<std::string> apps;
    std::size_t rules;
    const char* final;
  };
  const Case cases[] = {
      {{}, 4, "proxy"},
      {{" ", ""}, 4, "proxy"},
      {{"firefox", "FireFox"}, 6, "direct"},
      {{"/opt/app/bin", "/OPT/app/bin "}, 6, "direct"},
      {{"firefox", "/opt/app/bin"}, 7, "direct"},
  };
  for (const auto& c : cases) {
    const Config config = tunConfig(c.apps, {}, true);
    const Route& r = *config.Route;
    ASSERT_EQ(r.Rules.size(), c.rules);
    EXPECT_EQ(r.Final, c.final);
    EXPECT_EQ(r.DefaultDomainResolver, "bootstrap");
    EXPECT_TRUE(r.AutoDetectInterface);
    EXPECT_EQ(r.Rules[1].Action, "hijack-dns");
    if (c.rules == 4) continue;
    // Names and paths never share a rule: the engine would demand both.
    for (std::size_t i = 4; i + 1 < c.rules; ++i) {
      EXPECT_EQ(r.Rules[i].Outbound, "proxy");
      EXPECT_NE(r.Rules[i].ProcessName.empty(), r.Rules[i].ProcessPath.empty());
    }
    EXPECT_EQ(r.Rules.back().Outbound, "direct");
    EXPECT_EQ(r.Rules.back().Inbound, std::vector<std::string>{"tun-in"});
  }
  const Route both = *tunConfig({"firefox", "/opt/app/bin"}, {}, true).Route;
  EXPECT_EQ(both.Rules[4].ProcessName, std::vector<std::string>{"firefox"});
  EXPECT_EQ(both.Rules[5].ProcessPath, std::vector<std::string>{"/opt/app/bin"});
}

TEST(ApplyTunMode, DNSServersFromCustomListAndFallback) {
  using V = std::vector<std::string>;
  EXPECT_EQ(serverTags(tunConfig({}, {"1.1.1.1", " 1.1.1.1", "2606:4700::1111", "dns.example"}, false)),
            (V{"bootstrap", "bootstrap2", "remote"}));
  EXPECT_EQ(serverTags(tunConfig({}, {"9.9.9.9", "1.0.0.1", "8.8.8.8"}, false)),
            (V{"bootstrap", "bootstrap2", "remote", "remote2", "remote3"}));
  EXPECT_EQ(serverTags(tunConfig({}, {"::1"}, true)),
            (V{"bootstrap", "bootstrap2", "remote", "remote2", "remote3", "bootstrap_ir1", "bootstrap_ir2",
               "local", "local2"}));
  const Config c = tunConfig({}, {"9.9.9.9", "1.0.0.1"}, false);
  EXPECT_EQ(c.DNS.at("servers")[3], nlohmann::json({{"tag", "remote2"},
                                                    {"type", "tcp"},
                                                    {"server", "1.0.0.1"},
                                                    {"detour", "proxy"},
                                                    {"domain_resolver", "bootstrap"}}));
  EXPECT_EQ(c.DNS.at("final"), "remote");
  EXPECT_EQ(c.DNS.at("strategy"), "ipv4_only");
}

TEST(ApplyTunMode, NullArgumentsChangeNothing) {
  Config config = BuildBaseConfig(Ports{.SOCKS = 1, .HTTP = 2, .Stats = 3, .Secret = "s"});
  const TunOptions o = DefaultTunOptions();
  ApplyTunMode(&config, nullptr);
  ApplyTunMode(nullptr, &o);
  EXPECT_EQ(config.Inbounds.size(), 2u);
  EXPECT_FALSE(config.Route.has_value());
  EXPECT_TRUE(config.DNS.empty());
}

}  // namespace
}  // namespace korvane::sbox
