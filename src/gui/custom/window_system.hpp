// What the window system lets the program do with its own windows.
#pragma once

#include <QByteArray>

class QWidget;

namespace korvane::custom {

// False on Wayland: the compositor places windows, a client cannot. UI thread,
// with the application created.
bool CanPlaceWindows();

// Shows window, un-minimised, raises it and asks for the focus. On Wayland a
// window may take the focus only with an activation token from the
// compositor: Qt's Wayland plugin reads it from XDG_ACTIVATION_TOKEN when the
// window asks, so the token is set for that one call, and removed afterwards
// (a compositor without XDG activation leaves it unread, and programs started
// later must not inherit it). UI thread.
void ShowAndActivate(QWidget& window, const QByteArray& activationToken = {});

}  // namespace korvane::custom
