// What assistive tools (screen readers, the accessibility tree) see of the
// custom widgets. They paint their own text, so without an interface of their
// own Qt shows each as an unnamed filler.
#pragma once

class QObject;

namespace korvane::custom {

// Installs the interfaces of the custom widgets: their role, their live text
// as the name (a tooltip as the description; both without the directional
// marks that only place text on screen), their state and, for buttons and the
// pill, the press or toggle action. Call once the QApplication exists
// (Qt installs its own factory while it is constructed, and the newest answers
// first) and before the widgets are shown. Later calls do nothing. UI thread.
void InstallAccessibility();

enum class StateChange { Checked, Disabled };

// Tell assistive tools that the text or a state of the widget changed. Cheap
// when no tool listens. UI thread.
void announceNameChange(QObject* widget);
void announceStateChange(QObject* widget, StateChange change);

}  // namespace korvane::custom
