// Whole documents as written, compared byte for byte with testdata/*.json.
// KORVANE_UPDATE_GOLDEN=1 rewrites the files instead (review the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "config_env.hpp"
#include "sbox/builders.hpp"
#include "support/temp_dir.hpp"

namespace korvane::sbox {
namespace {

struct Golden {
  const char* file;
  const char* link;
  std::optional<TunOptions> tun;
};

TunOptions tunOptions(std::vector<std::string> customDNS, bool fallback, std::vector<std::string> apps) {
  TunOptions o = DefaultTunOptions();
  o.Stack = "gvisor";  // independent of the environment
  o.CustomDNS = std::move(customDNS);
  o.UseIranFallback = fallback;
  o.IncludeApps = std::move(apps);
  return o;
}

std::vector<Golden> goldens() {
  return {
      {"proxy_vless_ws_tls.json",
       "vless://b831381d-6324-4d53-ad4f-8cda48b30811@edge.example.net:443?type=ws&security=tls"
       "&path=%2Fws%3Fed%3D2048&host=cdn.example.net&fp=chrome#DE%20Frankfurt",
       std::nullopt},
      {"proxy_vmess_tcp.json",
       "vmess://"
       "eyJ2IjoiMiIsInBzIjoiTkwgQW1zdGVyZGFtIiwiYWRkIjoibmwuZXhhbXBsZS5uZXQiLCJwb3J0IjoiODA4MCIsImlkIjoiMW"
       "YyZTNkNGMtNWI2YS00OTc4LTg2OTUtYTRiM2MyZDFlMGY5IiwiYWlkIjoiMCIsIm5ldCI6InRjcCIsInR5cGUiOiJub25lIiwidGx"
       "zIjoi"
       "In0=",
       std::nullopt},
      {"proxy_vless_reality.json",
       "vless://7d9c2b1a-3e4f-4a5b-9c6d-0e1f2a3b4c5d@203.0.113.10:443?type=tcp&security=reality"
       "&pbk=Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw&sid=6ba85179e30d4fc2&sni=www.microsoft.com"
       "&flow=xtls-rprx-vision#REALITY",
       std::nullopt},
      {"tun_custom_dns.json",
       "vless://c0ffee00-1234-4abc-8def-0123456789ab@h2.example.net:2083?type=http&security=tls&path=%2Fh2"
       "&sni=h2.example.net",
       tunOptions({"9.9.9.9", " 149.112.112.112 ", "9.9.9.9", "2620:fe::fe", "dns.example", "1.2.3.4:53"},
                  true, {})},
      {"appvpn_names_paths.json",
       "vmess://"
       "eyJ2IjoiMiIsInBzIjoiU0ciLCJhZGQiOiJzZy5leGFtcGxlLm5ldCIsInBvcnQiOjQ0MywiaWQiOiIwYTFiMmMzZC00ZTVmLT"
       "RhNmItOGM3ZC05ZTBmMWEyYjNjNGQiLCJuZXQiOiJ3cyIsInBhdGgiOiIvdm13cyIsImhvc3QiOiJmcm9udC5leGFtcGxlLm5ldCI"
       "sInRs"
       "cyI6InRscyIsInNuaSI6InNnLmV4YW1wbGUubmV0In0=",
       tunOptions({}, false,
                  {"firefox", "Firefox", "/usr/bin/telegram-desktop", " /USR/BIN/Telegram-Desktop ", " "})},
  };
}

TEST(GoldenDocuments, WrittenFilesMatchByteForByte) {
  const bool update = std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr;
  testing::ScopedTmpDir tmp;
  for (const auto& g : goldens()) {
    SCOPED_TRACE(g.file);
    auto link = urlparse::ParseLink(g.link);
    ASSERT_TRUE(link.has_value()) << link.error().Message();
    auto file = NewForLink(*link, testing::FixedPorts(), g.tun);
    ASSERT_TRUE(file.has_value()) << file.error().Message();
    const std::string written = testsupport::ReadFile((*file)->CfgPath);
    std::filesystem::remove((*file)->CfgPath);
    const std::string goldenPath = std::string(KORVANE_TEST_DATA_DIR) + "/" + g.file;
    if (update) {
      std::ofstream(goldenPath, std::ios::binary) << written;
      continue;
    }
    EXPECT_EQ(written, testsupport::ReadFile(goldenPath));
  }
}

}  // namespace
}  // namespace korvane::sbox
