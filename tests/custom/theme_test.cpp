/*
 * Checks the dark theme's sizes, colours and fonts, the palette and font set on the application,
 * the font lookup and the dimming of colours. The dark theme overrides some values and passes the
 * others through from builtinTheme, so the tests use a builtinTheme of their own as the reference.
 * Scaling applies to sizes from both sources. The palette test reads application-wide state that
 * it doesn't set, so the theme has to be applied before the tests run.
 */
#include "gui/custom/theme.hpp"

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QRawFont>

#include <gtest/gtest.h>

#include "assets/assets.hpp"
#include "gui/custom/colors.hpp"
#include "gui/custom/fonts.hpp"
#include "support/log_capture.hpp"

namespace korvane::custom {
namespace {

TEST(Theme, ScaleZeroOrLessKeepsTheDarkSizes) {
  // Zero and negative scales must give the same sizes as 1, not empty or negative ones.
  for (float scale : {0.0F, -2.0F, 1.0F}) {
    const auto theme = NewDarkThemeWithScale(scale);
    EXPECT_EQ(theme->Size("text"), 14) << scale;
    EXPECT_EQ(theme->Size("headingText"), 20) << scale;
    EXPECT_EQ(theme->Size("subHeadingText"), 16) << scale;
  }
}

TEST(Theme, ScaleMultipliesOverriddenAndBuiltinSizes) {
  const auto theme = NewDarkThemeWithScale(1.5F);
  const builtinTheme builtin;
  // 14 * 1.5 = 21 and 20 * 1.5 = 30; the paddings come from the builtin theme and are scaled the
  // same way.
  EXPECT_FLOAT_EQ(theme->Size("text"), 21);
  EXPECT_FLOAT_EQ(theme->Size("headingText"), 30);
  EXPECT_FLOAT_EQ(theme->Size("padding"), builtin.Size("padding") * 1.5F);
  EXPECT_FLOAT_EQ(theme->Size("innerPadding"), builtin.Size("innerPadding") * 1.5F);
  // An unknown name gives 0 rather than a fallback size.
  EXPECT_EQ(theme->Size("no-such-size"), 0);
}

TEST(Theme, DarkColoursOverrideEveryVariantAndTheRestComeFromTheBuiltinTheme) {
  // The scale of 2 must leave the colours untouched.
  const auto theme = NewDarkThemeWithScale(2);
  struct Case {
    const char* name;
    QColor rgba;
  };
  const Case cases[] = {
      {"background", {14, 16, 18, 255}},      {"foreground", {230, 232, 236, 255}},
      {"button", {12, 198, 79, 255}},         {"hover", {12, 182, 63, 255}},
      {"primary", {44, 230, 111, 255}},       {"success", {44, 230, 111, 255}},
      {"disabled", {230, 232, 236, 210}},     {"selection", {44, 230, 111, 90}},
      {"separator", {20, 22, 24, 255}},       {"inputBorder", {28, 30, 32, 255}},
      {"inputBackground", {20, 22, 24, 255}}, {"placeholder", {172, 174, 176, 255}},
      {"menuBackground", {30, 32, 34, 255}},  {"overlayBackground", {0, 0, 0, 150}},
  };
  for (const auto& c : cases) {
    // The theme is dark whichever variant is asked for, so both must return the same override.
    for (auto variant : {Variant::Dark, Variant::Light}) {
      EXPECT_EQ(theme->Color(c.name, variant), c.rgba) << c.name;
    }
  }
  const builtinTheme builtin;
  // Names without an override keep the builtin colour, separately for each variant.
  for (const char* name : {"error", "warning", "focus", "scrollBar", "shadow"}) {
    EXPECT_EQ(theme->Color(name, Variant::Dark), builtin.Color(name, Variant::Dark)) << name;
    EXPECT_EQ(theme->Color(name, Variant::Light), builtin.Color(name, Variant::Light)) << name;
  }
}

TEST(Theme, EveryTextStyleUsesTheBuiltinFont) {
  const auto theme = NewDarkThemeWithScale(1);
  // Monospace gets the same family too; only the weight changes with bold, as checked below.
  for (TextStyle style : {TextStyle{}, TextStyle{.bold = true}, TextStyle{.monospace = true}}) {
    EXPECT_EQ(QFontInfo(theme->Font(style)).family(), "Vazirmatn");
  }
  EXPECT_EQ(QFontInfo(theme->Font({.bold = true})).weight(), QFont::Bold);
}

TEST(Theme, AppliedToQtPaletteAndFont) {
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(14, 16, 18));
  EXPECT_EQ(QApplication::palette().color(QPalette::PlaceholderText), QColor(172, 174, 176));
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Vazirmatn");
  EXPECT_EQ(QApplication::font().pixelSize(), 14);
}

TEST(Fonts, UnknownFontIsLoggedAndNotCached) {
  testsupport::LogCapture log;
  EXPECT_FALSE(FontResource("iranyekan"));
  // Asked twice on purpose: two log entries show that the failure was not remembered. The lookup
  // is case-sensitive, as IRANYEKAN itself exists.
  EXPECT_FALSE(FontResource("iranyekan"));
  EXPECT_EQ(log.Count("failed to load font iranyekan: font not found: iranyekan"), 2u);
  const auto bold = FontResource("IRANYEKAN-BOLD");
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->weight(), QFont::Bold);
}

// Each font resource draws in its own face, though the faces share one
// family name: the font Qt resolves for it is the file's.
TEST(Fonts, EveryBuiltinFaceDrawsInItsOwnFace) {
  for (const char* name :
       {"IRANYEKAN", "IRANYEKAN-THIN", "IRANYEKAN-LIGHT", "IRANYEKAN-MEDIUM", "IRANYEKAN-BOLD",
        "IRANYEKAN-EXTRABOLD", "IRANYEKAN-BLACK", "IRANYEKAN-EXTRABLACK"}) {
    SCOPED_TRACE(name);
    const auto bytes = assets::GetFont(name);
    ASSERT_TRUE(bytes);
    // Loads the file's bytes without the font database, which gives the reference for what Qt
    // resolves below.
    const QRawFont file(QByteArray(reinterpret_cast<const char*>(bytes->data()), bytes->size()), 16);
    ASSERT_TRUE(file.isValid());
    auto font = FontResource(name);
    ASSERT_TRUE(font);
    // The same 16 pixels as the reference above.
    font->setPixelSize(16);
    // Yields the face Qt would really draw with, so a wrong match among faces of one family shows
    // in the style name.
    const QRawFont drawn = QRawFont::fromFont(*font);
    EXPECT_EQ(drawn.familyName().toStdString(), file.familyName().toStdString());
    EXPECT_EQ(drawn.styleName().toStdString(), file.styleName().toStdString());
    EXPECT_EQ(font->style(), file.style());
  }
}

TEST(Colors, DimWorksOnPremultipliedHighBytes) {
  struct Case {
    QColor in;
    double factor;
    QColor want;
  };
  // Channels are multiplied by alpha, scaled by 1 - factor and cut down: 198 * 0.55 = 108.9 gives
  // 108. White at alpha 128 becomes 128, then 64, and is not divided back; alpha is kept. Alpha 0
  // turns the channels to 0, and factor 0 leaves an opaque colour as it is.
  const Case cases[] = {
      {{12, 198, 79, 255}, 0.45, {6, 108, 43, 255}},
      {{255, 255, 255, 128}, 0.5, {64, 64, 64, 128}},
      {{200, 100, 50, 0}, 0.45, {0, 0, 0, 0}},
      {{60, 63, 68, 255}, 0, {60, 63, 68, 255}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dim(c.in, c.factor), c.want) << c.in.name(QColor::HexArgb).toStdString();
}

}  // namespace
}  // namespace korvane::custom
