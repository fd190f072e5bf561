#include "gui/custom/window_system.hpp"

#include <QGuiApplication>
#include <QWidget>

namespace korvane::custom {

namespace {

// "wayland", or "wayland-egl" when chosen by name.
bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

bool CanPlaceWindows() { return !onWayland(); }

void ShowAndActivate(QWidget& window, const QByteArray& activationToken) {
  const bool withToken = !activationToken.isEmpty() && onWayland();
  if (withToken) qputenv("XDG_ACTIVATION_TOKEN", activationToken);
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
  if (withToken) qunsetenv("XDG_ACTIVATION_TOKEN");
}

}  // namespace korvane::custom
