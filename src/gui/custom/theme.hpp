// The dark theme: a built-in base theme with named colours and sizes, the
// dark overrides on top of it, and a wrapper that scales every size. The
// installed theme is what the custom widgets read their colours and sizes
// from; ApplyTheme also hands it to Qt (style, palette, application font).
#pragma once

#include <memory>
#include <string_view>

#include <QColor>
#include <QFont>

class QApplication;

namespace korvane::custom {

enum class Variant { Dark, Light };

struct TextStyle {
  bool bold = false;
  bool italic = false;
  bool monospace = false;
};

class Theme {
 public:
  virtual ~Theme() = default;
  // A colour by name ("background", "primary", ...); an unknown name is transparent.
  virtual QColor Color(std::string_view name, Variant variant) const = 0;
  // A size by name ("text", "padding", ...); an unknown name is 0.
  virtual float Size(std::string_view name) const = 0;
  // The face for a text style; the caller sets the pixel size.
  virtual QFont Font(TextStyle style) const = 0;
};

// The toolkit-level defaults every other theme falls back to.
class builtinTheme final : public Theme {
 public:
  QColor Color(std::string_view name, Variant variant) const override;
  float Size(std::string_view name) const override;
  QFont Font(TextStyle style) const override;
};

// Overrides colours, three text sizes and the font ("IRANYEKAN" from the
// built-in assets, loaded once on first use) of the theme it embeds.
class darkTheme final : public Theme {
 public:
  explicit darkTheme(std::shared_ptr<const Theme> base);
  QColor Color(std::string_view name, Variant variant) const override;
  float Size(std::string_view name) const override;
  QFont Font(TextStyle style) const override;

 private:
  std::shared_ptr<const Theme> base_;
};

// Any theme with every size multiplied by scale; colours and fonts pass through.
class scalableTheme final : public Theme {
 public:
  scalableTheme(std::shared_ptr<const Theme> base, float scale);
  QColor Color(std::string_view name, Variant variant) const override;
  float Size(std::string_view name) const override;
  QFont Font(TextStyle style) const override;
  float Scale() const { return scale; }

 private:
  std::shared_ptr<const Theme> base_;
  float scale;
};

// darkTheme over the built-in theme inside scalableTheme; a scale of 0 or
// less becomes 1.
std::shared_ptr<const Theme> NewDarkThemeWithScale(float scale);

// The theme the widgets use: the installed one, or the dark theme at scale 1
// before anything was installed. Any thread.
std::shared_ptr<const Theme> CurrentTheme();

// Installs theme for the widgets and, when app is given, as the application's
// style, palette and font. UI thread.
void ApplyTheme(QApplication* app, std::shared_ptr<const Theme> theme);

// Shorthands for the installed theme in the dark variant.
QColor ThemeColor(std::string_view name);
float ThemeSize(std::string_view name);
QFont ThemeFont(TextStyle style = {});

}  // namespace korvane::custom
