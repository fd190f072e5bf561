/*
 * Looks up images by path and fonts by name, and recognises each by its first bytes. Aliases must
 * share their data, and unknown names must fail with an error that repeats the name.
 */
#include "assets/assets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane::assets {
namespace {

// Takes at most b.size() bytes, so a short asset fails the comparison instead of being read past
// its end.
std::string head(Bytes b, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()), std::min(n, b.size()));
}

TEST(GetAsset, EveryImageIsThereWithItsKind) {
  struct Case {
    const char* path;
    std::string magic;
  };
  const std::string png = "\x89PNG\r\n\x1a\n";
  // The length is given because the data starts with a zero byte. Without it the string would be
  // empty, and an empty prefix matches any asset.
  const std::string ico("\0\0\1\0", 4);
  const Case cases[] = {
      {"img/app.ico", ico},           {"img/app.png", png},          {"img/inAppLogo.png", png},
      {"img/vpn-on.png", png},        {"img/vpn-proxy.png", png},    {"img/vpn-app.png", png},
      {"img/vpn-window.svg", "<svg"}, {"img/website.svg", "<svg"},   {"img/translation.svg", "<svg"},
      {"img/ExitBtnSVG.svg", "<svg"}, {"img/AddBtnSVG.svg", "<svg"}, {"img/menu-active.svg", "<svg"},
      {"img/menu-inactive.svg", "<svg"}, {"img/powerSVGActive.svg", "<svg"},
      {"img/powerSVGInactive.svg", "<svg"}, {"img/trayConnected.png", png},
      {"img/trayDisconnected.png", png}, {"ico/connected.ico", ico}, {"ico/disconnect.ico", ico},
  };
  for (const auto& c : cases) {
    auto got = GetAsset(c.path);
    ASSERT_TRUE(got.has_value()) << c.path;
    EXPECT_EQ(head(*got, c.magic.size()), c.magic) << c.path;
  }
  // Guards against one picture being stored under both names.
  EXPECT_NE(head(*GetAsset("img/powerSVGActive.svg"), 400), head(*GetAsset("img/powerSVGInactive.svg"), 400));
}

TEST(GetAsset, AliasesServeTheSameBytes) {
  const auto off = GetAsset("img/vpn-off.png");
  const auto proxy = GetAsset("img/vpn-proxy.png");
  ASSERT_TRUE(off && proxy);
  // Equal pointers mean that the alias shares the storage and holds no second copy.
  EXPECT_EQ(off->data(), proxy->data());
  EXPECT_EQ(off->size(), proxy->size());
  const auto appSvg = GetAsset("img/vpn-app.svg");
  const auto appPng = GetAsset("img/vpn-app.png");
  ASSERT_TRUE(appSvg && appPng);
  EXPECT_EQ(appSvg->data(), appPng->data());
  // The .svg alias delivers PNG data, so the extension does not tell the format.
  EXPECT_EQ(head(*appSvg, 4), "\x89PNG");
}

TEST(GetAsset, UnknownPathsFailWithTheirName) {
  // Paths are compared exactly: case counts, the extension is required, and "img/../img/app.png"
  // is not resolved.
  for (const char* path : {"IMG/APP.PNG", "img/App.png", "img/app", "", "img/../img/app.png"}) {
    const auto got = GetAsset(path);
    ASSERT_FALSE(got.has_value()) << path;
    EXPECT_EQ(got.error().Message(), std::string("asset not found: ") + path);
  }
}

TEST(GetFont, EveryWeightIsATrueTypeFileAndCaseCounts) {
  for (const char* name : {"IRANYEKAN", "IRANYEKAN-THIN", "IRANYEKAN-LIGHT", "IRANYEKAN-MEDIUM", "IRANYEKAN-BOLD",
                           "IRANYEKAN-EXTRABOLD", "IRANYEKAN-BLACK", "IRANYEKAN-EXTRABLACK"}) {
    const auto got = GetFont(name);
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ(head(*got, 4), std::string("\0\1\0\0", 4)) << name;
    // A header alone would pass the check above; the size rules out a stub or a badly truncated
    // font.
    EXPECT_GT(got->size(), 50000u) << name;
  }
  EXPECT_NE(GetFont("IRANYEKAN")->data(), GetFont("IRANYEKAN-BOLD")->data());
  // There is no fallback to a default font, so a wrong name is an error the caller has to handle.
  for (const char* name : {"iranyekan", "IRANYEKAN-REGULAR", "Vazirmatn"}) {
    const auto got = GetFont(name);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), std::string("font not found: ") + name);
  }
}

}  // namespace
}  // namespace korvane::assets
