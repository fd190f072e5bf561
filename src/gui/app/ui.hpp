// The hop to the Qt main thread. Background tasks never touch widgets: they
// post their widget work here, and it runs in order on the main thread inside
// a guard that logs what escapes instead of ending the program.
#pragma once

#include <functional>
#include <source_location>

#include <QObject>
#include <QPointer>

namespace korvane::app {

// Queues fn on the main thread behind everything this thread queued before.
// Without an application object fn is dropped and logged. Any thread.
void UI(std::function<void()> fn, std::source_location where = std::source_location::current());

// The same, but dropped when receiver (the widget the step works on) is gone
// by the time it runs. Take the QPointer on the main thread when the object
// may be deleted meanwhile. Any thread.
void UI(QPointer<QObject> receiver, std::function<void()> fn,
        std::source_location where = std::source_location::current());

// Runs fn now. A failure that escapes it is logged as
// "[ui panic] <failure> (posted from <file>:<line>)" followed by the stack at
// the catch, and the caller goes on. Any thread.
void runGuarded(const std::function<void()>& fn, std::source_location where);

}  // namespace korvane::app
