/*
 * Looks up colours, sizes and fonts by name through a chain of themes and keeps the one installed
 * theme for the process. A request enters at the outer theme, which scales sizes; the dark layer
 * answers from its own tables or passes the name on to the built-in tables. The installed theme is
 * a shared pointer behind a mutex, created on first use if nothing was installed. ThemeColor,
 * ThemeSize and ThemeFont fetch that pointer anew on each call, so a widget sees a new theme the
 * next time it asks.
 */
#include "gui/custom/theme.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include "gui/custom/fonts.hpp"
#include "gui/custom/palette.hpp"

namespace korvane::custom {
namespace {

// One row of the built-in table, with a colour for each variant. The values are packed QRgb, so
// the table can be constexpr, which QColor rows would make harder to keep.
struct NamedColor {
  std::string_view name;
  QRgb dark;
  QRgb light;
};

// The base palette the dark overrides sit on; names the overrides leave alone
// ("error", "focus", ...) come from here.
constexpr std::array<NamedColor, 24> kBuiltinColors{{
    {"background", qRgba(23, 23, 24, 255), qRgba(255, 255, 255, 255)},
    {"foreground", qRgba(243, 243, 243, 255), qRgba(86, 86, 86, 255)},
    {"button", qRgba(40, 41, 46, 255), qRgba(245, 245, 245, 255)},
    {"hover", qRgba(255, 255, 255, 15), qRgba(0, 0, 0, 15)},
    {"primary", qRgba(41, 111, 246, 255), qRgba(41, 111, 246, 255)},
    {"success", qRgba(67, 244, 54, 255), qRgba(67, 244, 54, 255)},
    {"disabled", qRgba(57, 57, 58, 255), qRgba(227, 227, 227, 255)},
    {"disabledButton", qRgba(40, 41, 46, 255), qRgba(230, 230, 230, 255)},
    {"error", qRgba(244, 67, 54, 255), qRgba(244, 67, 54, 255)},
    {"warning", qRgba(255, 152, 0, 255), qRgba(255, 152, 0, 255)},
    {"focus", qRgba(41, 111, 246, 127), qRgba(41, 111, 246, 127)},
    {"pressed", qRgba(255, 255, 255, 102), qRgba(0, 0, 0, 25)},
    {"scrollBar", qRgba(0, 0, 0, 153), qRgba(0, 0, 0, 153)},
    {"selection", qRgba(41, 111, 246, 63), qRgba(41, 111, 246, 63)},
    {"separator", qRgba(0, 0, 0, 255), qRgba(227, 227, 227, 255)},
    {"shadow", qRgba(0, 0, 0, 102), qRgba(0, 0, 0, 51)},
    {"inputBorder", qRgba(57, 57, 58, 255), qRgba(243, 243, 243, 255)},
    {"inputBackground", qRgba(32, 32, 35, 255), qRgba(243, 243, 243, 255)},
    {"placeholder", qRgba(178, 178, 178, 255), qRgba(136, 136, 136, 255)},
    {"menuBackground", qRgba(40, 41, 46, 255), qRgba(245, 245, 245, 255)},
    {"overlayBackground", qRgba(24, 29, 37, 255), qRgba(255, 255, 255, 255)},
    {"headerBackground", qRgba(27, 27, 27, 255), qRgba(245, 245, 245, 255)},
    {"hyperlink", qRgba(41, 111, 246, 255), qRgba(41, 111, 246, 255)},
    {"scrollBarBackground", qRgba(41, 41, 46, 255), qRgba(219, 219, 219, 255)},
}};

// The count in the type has to match the rows: too many do not compile, while too few leave
// trailing entries with an empty name and size 0.
constexpr std::array<std::pair<std::string_view, float>, 17> kBuiltinSizes{{
    {"padding", 6},
    {"innerPadding", 8},
    {"lineSpacing", 4},
    {"text", 14},
    {"headingText", 24},
    {"subHeadingText", 18},
    {"captionText", 11},
    {"iconInline", 20},
    {"inputBorder", 1},
    {"inputRadius", 5},
    {"selectionRadius", 3},
    {"scrollBar", 16},
    {"scrollBarSmall", 3},
    {"separator", 1},
    {"windowTitleBarHeight", 26},
    {"windowButtonHeight", 16},
    {"windowButtonRadius", 8},
}};

// These rows carry one colour for both variants, so a name listed here ignores the variant asked
// for. "error" is not listed and still gets its variant from the base theme.
constexpr std::array<std::pair<std::string_view, QRgb>, 14> kDarkColors{{
    {"background", qRgba(14, 16, 18, 255)},
    {"foreground", qRgba(230, 232, 236, 255)},
    {"button", qRgba(12, 198, 79, 255)},
    {"hover", qRgba(12, 182, 63, 255)},
    {"primary", qRgba(44, 230, 111, 255)},
    {"success", qRgba(44, 230, 111, 255)},
    {"disabled", qRgba(230, 232, 236, 210)},
    {"selection", qRgba(44, 230, 111, 90)},
    {"separator", qRgba(20, 22, 24, 255)},
    {"inputBorder", qRgba(28, 30, 32, 255)},
    {"inputBackground", qRgba(20, 22, 24, 255)},
    {"placeholder", qRgba(172, 174, 176, 255)},
    {"menuBackground", qRgba(30, 32, 34, 255)},
    {"overlayBackground", qRgba(0, 0, 0, 150)},
}};

constexpr std::array<std::pair<std::string_view, float>, 3> kDarkSizes{{
    {"text", 14},
    {"headingText", 20},
    {"subHeadingText", 16},
}};

// Exact, case-sensitive linear search over a table of pairs; gives the table's end when the name
// is missing, so callers compare before they dereference.
template <class Table>
auto findNamed(const Table& table, std::string_view name) {
  return std::find_if(table.begin(), table.end(), [name](const auto& e) { return e.first == name; });
}

// QColor's constructor from a QRgb drops the alpha, which would make entries such as "selection"
// (alpha 90) opaque; fromRgba keeps it.
QColor fromRgba(QRgb v) { return QColor::fromRgba(v); }

// Guards the pointer below, not the theme it points to. Themes are shared as const and used
// outside the lock.
std::mutex currentMu;
std::shared_ptr<const Theme> current;

}  // namespace

QColor builtinTheme::Color(std::string_view name, Variant variant) const {
  const auto it = std::find_if(kBuiltinColors.begin(), kBuiltinColors.end(),
                               [name](const NamedColor& c) { return c.name == name; });
  if (it == kBuiltinColors.end()) return QColor(0, 0, 0, 0);
  return fromRgba(variant == Variant::Dark ? it->dark : it->light);
}

float builtinTheme::Size(std::string_view name) const {
  const auto it = findNamed(kBuiltinSizes, name);
  return it == kBuiltinSizes.end() ? 0 : it->second;
}

QFont builtinTheme::Font(TextStyle style) const {
  // The font database needs the application object, so an earlier call gets a default QFont.
  if (!QGuiApplication::instance()) return QFont();
  QFont font =
      QFontDatabase::systemFont(style.monospace ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
  font.setBold(style.bold);
  font.setItalic(style.italic);
  return font;
}

darkTheme::darkTheme(std::shared_ptr<const Theme> base) : base_(std::move(base)) {}

QColor darkTheme::Color(std::string_view name, Variant variant) const {
  if (const auto it = findNamed(kDarkColors, name); it != kDarkColors.end()) return fromRgba(it->second);
  return base_->Color(name, variant);
}

float darkTheme::Size(std::string_view name) const {
  if (const auto it = findNamed(kDarkSizes, name); it != kDarkSizes.end()) return it->second;
  return base_->Size(name);
}

// The application check has to stay ahead of the static: a call made too early would otherwise
// store a failed load for the rest of the process.
QFont darkTheme::Font(TextStyle style) const {
  // Fonts can only be registered once the application object exists.
  if (!QGuiApplication::instance()) return base_->Font({});
  // Loaded once per process; a failure falls back to the base theme's
  // regular face for every style.
  static const std::optional<QFont> face = [] {
    auto regular = FontResource("IRANYEKAN");
    // The bold file shares the family, so bold text gets its real outlines
    // instead of a synthesised bold.
    if (regular) FontResource("IRANYEKAN-BOLD");
    return regular;
  }();
  if (!face) return base_->Font({});
  QFont font = *face;
  if (style.bold) font.setWeight(QFont::Bold);
  font.setItalic(style.italic);
  return font;
}

scalableTheme::scalableTheme(std::shared_ptr<const Theme> base, float s) : base_(std::move(base)), scale(s) {}

QColor scalableTheme::Color(std::string_view name, Variant variant) const {
  return base_->Color(name, variant);
}

// At scale 1.5 "headingText" is 20 * 1.5 = 30 from the dark sizes, and "padding" is 6 * 1.5 = 9
// from the built-in ones. An unknown name stays 0.
float scalableTheme::Size(std::string_view name) const { return base_->Size(name) * scale; }

QFont scalableTheme::Font(TextStyle style) const { return base_->Font(style); }

std::shared_ptr<const Theme> NewDarkThemeWithScale(float scale) {
  // Only this function replaces such a scale; the scalableTheme constructor takes its argument as
  // it is.
  if (scale <= 0) scale = 1;
  return std::make_shared<scalableTheme>(std::make_shared<darkTheme>(std::make_shared<builtinTheme>()),
                                         scale);
}

// Returns its own reference, so the theme stays alive for the caller even if another one is
// installed meanwhile. The lock also makes sure that concurrent first calls create just one
// default theme.
std::shared_ptr<const Theme> CurrentTheme() {
  std::lock_guard lock(currentMu);
  if (!current) current = NewDarkThemeWithScale(1);
  return current;
}

// theme must not be null when app is given, because it is dereferenced. A null theme without app
// clears the installed one, and the next CurrentTheme call builds the default again.
void ApplyTheme(QApplication* app, std::shared_ptr<const Theme> theme) {
  {
    std::lock_guard lock(currentMu);
    current = theme;
  }
  // Runs after the lock is released: code that reads theme values while the application is
  // restyled goes through CurrentTheme, which takes the same mutex.
  if (app) applyToApplication(*app, *theme);
}

QColor ThemeColor(std::string_view name) { return CurrentTheme()->Color(name, Variant::Dark); }

float ThemeSize(std::string_view name) { return CurrentTheme()->Size(name); }

QFont ThemeFont(TextStyle style) { return CurrentTheme()->Font(style); }

}  // namespace korvane::custom
