// Whether a StatusNotifierItem of this process is registered with the
// desktop's tray host (org.kde.StatusNotifierWatcher on the session bus).
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

namespace korvane::shell {

inline constexpr std::chrono::milliseconds kTrayCheckLimit{500};

// The process id behind a bus name, or nothing when the bus cannot say.
using BusNamePid = std::function<std::optional<qint64>(const QString& busName)>;

// True when some entry of the watcher's list names a bus connection of
// process pid. An entry is "<bus name>[/<object path>]": the name before the
// first "/" is asked for its process. Toolkits register the unique name of
// their own connection (":1.42/StatusNotifierItem"), not a well-known one,
// so the process is the only stable mark.
bool statusNotifierItemsContain(const QStringList& items, qint64 pid, const BusNamePid& pidOf);

// Asks the session bus, within limit for all calls together. Any failure
// (no bus, no watcher, no answer in time) answers false. Any thread.
bool hasRegisteredStatusNotifierItem(qint64 pid, std::chrono::milliseconds limit = kTrayCheckLimit);

// Asks whether the watcher runs and reports a registered tray host without
// waiting for it: a tray host that hangs must not hold up the UI thread.
// answer runs on the calling thread's event loop with the bus's reply, or
// with false once limit has passed; at once with false without a session
// bus; never once context is gone. The calling thread needs an event loop.
void askStatusNotifierHostRegistered(QObject* context, std::function<void(bool registered)> answer,
                                     std::chrono::milliseconds limit = kTrayCheckLimit);

inline constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";

}  // namespace korvane::shell
