/*
 * Gives the whole application one look, taken from the theme's dark variant: the widget style,
 * then the palette, the default font and a style sheet. The style sheet adds the borders, rounding
 * and padding of input fields, which a palette cannot express.
 */
#include "gui/custom/palette.hpp"

#include <cmath>

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "base/format.hpp"

namespace korvane::custom {
namespace {

// The alpha is written on the 0 to 255 scale, as Qt style sheets accept, so half-transparent black
// becomes rgba(0, 0, 0, 128).
QString cssColor(const QColor& c) {
  return QString::fromStdString(base::Fmt("rgba(%d, %d, %d, %d)", c.red(), c.green(), c.blue(), c.alpha()));
}

}  // namespace

void applyToApplication(QApplication& app, const Theme& theme) {
  const auto color = [&theme](std::string_view name) { return theme.Color(name, Variant::Dark); };
  // The factory returns null for a style it does not know, and the current one then stays. The
  // application takes ownership of the style it is given.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);

  QPalette p;
  p.setColor(QPalette::Window, color("background"));
  p.setColor(QPalette::WindowText, color("foreground"));
  p.setColor(QPalette::Base, color("inputBackground"));
  p.setColor(QPalette::AlternateBase, color("menuBackground"));
  p.setColor(QPalette::Text, color("foreground"));
  p.setColor(QPalette::Button, color("inputBackground"));
  p.setColor(QPalette::ButtonText, color("foreground"));
  p.setColor(QPalette::BrightText, color("foreground"));
  p.setColor(QPalette::Highlight, color("selection"));
  p.setColor(QPalette::HighlightedText, color("foreground"));
  p.setColor(QPalette::PlaceholderText, color("placeholder"));
  p.setColor(QPalette::ToolTipBase, color("menuBackground"));
  p.setColor(QPalette::ToolTipText, color("foreground"));
  p.setColor(QPalette::Link, color("primary"));
  p.setColor(QPalette::Light, color("inputBorder"));
  p.setColor(QPalette::Midlight, color("inputBorder"));
  p.setColor(QPalette::Mid, color("separator"));
  p.setColor(QPalette::Dark, color("separator"));
  p.setColor(QPalette::Shadow, QColor(0, 0, 0, 255));
  // Must follow the general colours above: setColor without a group writes every group, Disabled
  // included, and would overwrite these.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, color("disabled"));
  }
  app.setPalette(p);

  QFont font = theme.Font({});
  // Pixel sizes are whole numbers, so a theme size of 13.6 becomes 14.
  font.setPixelSize(static_cast<int>(std::lround(theme.Size("text"))));
  app.setFont(font);

  const QString border = cssColor(color("inputBorder"));
  const QString radius = QString::number(theme.Size("inputRadius"));
  app.setStyleSheet(
      QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QComboBox {"
                     " background: %1; border: 1px solid %2; border-radius: %3px; padding: 4px; }"
                     " QMenu { background: %4; }")
          .arg(cssColor(color("inputBackground")), border, radius, cssColor(color("menuBackground"))));
}

}  // namespace korvane::custom
