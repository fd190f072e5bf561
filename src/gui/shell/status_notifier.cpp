/*
 * Puts two questions to the tray watcher over the session bus. hasRegisteredStatusNotifierItem
 * blocks: it reads the item list, then resolves the entries' bus names to process ids until one
 * matches, all against one deadline. askStatusNotifierHostRegistered sends a single property read
 * and returns, and a call watcher delivers the reply later. Both build that read with
 * watcherPropertyCall and unpack it with propertyValue, so an error reply ends as false.
 */
#include "gui/shell/status_notifier.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QPointer>

namespace korvane::shell {

namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// Clamped at 0 because QtDBus takes a negative timeout as a request for its default one.
int remainingMs(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

QDBusMessage watcherPropertyCall(const char* name) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, "org.freedesktop.DBus.Properties", "Get");
  call << QString(kWatcherInterface) << QString(name);
  return call;
}

std::optional<QVariant> propertyValue(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  // Get wraps the value in a D-Bus variant; an argument of another type comes out as an invalid
  // QVariant, which both callers turn into false.
  return reply.arguments().front().value<QDBusVariant>().variant();
}

std::optional<QVariant> watcherProperty(QDBusConnection& bus, const char* name,
                                        const QDeadlineTimer& deadline) {
  if (deadline.hasExpired()) return std::nullopt;
  return propertyValue(bus.call(watcherPropertyCall(name), QDBus::Block, remainingMs(deadline)));
}

}  // namespace

bool statusNotifierItemsContain(const QStringList& items, qint64 pid, const BusNamePid& pidOf) {
  for (const QString& item : items) {
    const QString busName = item.section('/', 0, 0);
    if (busName.isEmpty()) continue;
    // A name whose process is unknown is passed over, so one stale entry does not hide a later
    // match.
    const auto owner = pidOf(busName);
    if (owner && *owner == pid) return true;
  }
  return false;
}

bool hasRegisteredStatusNotifierItem(qint64 pid, std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit.count());
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const auto value = watcherProperty(bus, "RegisteredStatusNotifierItems", deadline);
  if (!value || !value->canConvert<QStringList>()) return false;
  const QStringList items = value->toStringList();
  return statusNotifierItemsContain(items, pid, [&](const QString& busName) -> std::optional<qint64> {
    // The lookups share what the list call left over: if it took 200 of 500 ms, they have 300
    // together, and after that the remaining names are passed over without a bus call.
    if (deadline.hasExpired()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    call << busName;
    const QDBusMessage reply = bus.call(call, QDBus::Block, remainingMs(deadline));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 owner = reply.arguments().front().toLongLong(&ok);
    return ok ? std::optional<qint64>(owner) : std::nullopt;
  });
}

void askStatusNotifierHostRegistered(QObject* context, std::function<void(bool)> answer,
                                     std::chrono::milliseconds limit) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // Runs before this function returns, so a caller must first set any state the answer changes,
    // as Tray::askHost does with asking_.
    answer(false);
    return;
  }
  const QDBusPendingCall pending =
      bus.asyncCall(watcherPropertyCall("IsStatusNotifierHostRegistered"), static_cast<int>(limit.count()));
  // Not a child of context: the answer may delete context, and with it a
  // child that is still emitting.
  auto* watcher = new QDBusPendingCallWatcher(pending);
  QObject::connect(context, &QObject::destroyed, watcher, &QObject::deleteLater);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [guard = QPointer<QObject>(context), answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     // context may already be gone while the watcher's deferred deletion is still
                     // pending.
                     if (!guard) return;
                     const auto value = propertyValue(w->reply());
                     answer(value && value->toBool());
                   });
}

}  // namespace korvane::shell
