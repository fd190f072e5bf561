// The strict reader against the documents the client's own tests hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "devengine/config.hpp"
#include "support/temp_dir.hpp"

namespace korvane::devengine {
namespace {

TEST(DevEngineConfig, TheClientsGoldenDocumentsDecode) {
  std::filesystem::path dir = std::filesystem::path(KORVANE_SOURCE_DIR) / "tests" / "sbox" / "testdata";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no golden documents at " << dir;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    ++seen;
    auto cfg = DecodeConfig(testsupport::ReadFile(entry.path()));
    EXPECT_TRUE(cfg) << entry.path() << ": " << (cfg ? "" : cfg.error().Message());
  }
  EXPECT_GT(seen, 0);
}

TEST(DevEngineConfig, DecodesWhatTheEngineUses) {
  auto cfg = DecodeConfig(testsupport::ReadFile(std::string(KORVANE_TEST_DATA_DIR) + "/app_vpn_vmess.json"));
  ASSERT_TRUE(cfg) << cfg.error().Message();
  ASSERT_EQ(cfg->inbounds.size(), 3u);
  EXPECT_EQ(cfg->inbounds[2].interface_name, "Korvane_Tun");
  EXPECT_EQ(cfg->inbounds[2].mtu, 1350);
  EXPECT_EQ(cfg->inbounds[2].address, (std::vector<std::string>{"198.18.0.1/30", "fdfe:dcba:9876::1/126"}));
  ASSERT_EQ(cfg->outbounds.size(), 2u);
  EXPECT_EQ(cfg->outbounds[0].transport->headers.at("Host"), "127.0.0.1");
  EXPECT_EQ(cfg->route.final, "direct");
  ASSERT_EQ(cfg->route.rules.size(), 6u);
  EXPECT_EQ(cfg->route.rules[2].port, (std::vector<int>{135, 137, 138, 139, 5353}));
  EXPECT_FALSE(cfg->clash_api.has_value());
}

TEST(DevEngineConfig, ASyntaxErrorReadsAsPlainText) {
  auto cfg = DecodeConfig("{\"outbounds\": [}");
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().Message(),
            "invalid JSON at line 1, column 16: unexpected '}'; expected '[', '{', or a literal");
}

}  // namespace
}  // namespace korvane::devengine
