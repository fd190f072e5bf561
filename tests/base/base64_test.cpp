#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace korvane::base {
namespace {

constexpr Base64Variant kStdPadded{};
constexpr Base64Variant kStdRaw{.Padding = Base64Padding::Unpadded};
constexpr Base64Variant kURLRaw{.Alphabet = Base64Alphabet::URLSafe, .Padding = Base64Padding::Unpadded};
constexpr Base64Variant kLenient{.TrailingBits = Base64TrailingBits::Ignored};
constexpr Base64Variant kLenientRaw{.Padding = Base64Padding::Unpadded,
                                    .TrailingBits = Base64TrailingBits::Ignored};

TEST(Base64, RoundTripsInEveryVariant) {
  for (const std::string& s : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                               std::string("foob"), std::string("\0\xff\xfb\x10", 4)}) {
    for (const auto alphabet : {Base64Alphabet::Standard, Base64Alphabet::URLSafe}) {
      for (const auto padding : {Base64Padding::Padded, Base64Padding::Unpadded}) {
        const Base64Variant v{.Alphabet = alphabet, .Padding = padding};
        auto back = Base64Decode(Base64Encode(s, v), v);
        ASSERT_TRUE(back) << back.error().Message();
        EXPECT_EQ(*back, s);
      }
    }
  }
  EXPECT_EQ(Base64Encode("fo", kStdRaw), "Zm8");
  EXPECT_EQ(Base64Encode("fo", kStdPadded), "Zm8=");
  EXPECT_EQ(Base64Encode("\xfb\xff", kURLRaw), "-_8");
}

TEST(Base64, DecodesAsTheVariantSays) {
  struct Case {
    const char* text;
    Base64Variant variant;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"YQ==", kStdPadded, "a"},
      {"YQ", kStdPadded, std::nullopt},  // padding missing
      {"YQ==", kStdRaw, std::nullopt},   // padding where none belongs
      {"YQ=A", kStdPadded, std::nullopt},
      {"Y===", kStdPadded, std::nullopt},
      {"YQ==YQ==", kStdPadded, std::nullopt},
      {"Y", kStdRaw, std::nullopt},
      {"-_8", kURLRaw, "\xfb\xff"},
      {"-_8", kStdRaw, std::nullopt},
      {"+/8", kURLRaw, std::nullopt},
      {"Zm9", kStdRaw, std::nullopt},  // stray bits after "fo"
      {"Zm9", kLenientRaw, "fo"},
      {"QR==", kStdPadded, std::nullopt},
      {"QR==", kLenient, "A"},
      {"", kStdPadded, ""},
  };
  for (const Case& c : cases) {
    auto got = Base64Decode(c.text, c.variant);
    EXPECT_EQ(got ? std::optional(*got) : std::nullopt, c.want) << c.text;
  }
  auto bad = Base64Decode("Zm*v", kStdPadded);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "illegal base64 data at input byte 2");
}

}  // namespace
}  // namespace korvane::base
