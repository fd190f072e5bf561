#include "gui/shell/status_notifier.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>

namespace korvane::shell {

namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

int remainingMs(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

std::optional<QVariant> watcherProperty(QDBusConnection& bus, const char* name,
                                        const QDeadlineTimer& deadline) {
  if (deadline.hasExpired()) return std::nullopt;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, "org.freedesktop.DBus.Properties", "Get");
  call << QString(kWatcherInterface) << QString(name);
  const QDBusMessage reply = bus.call(call, QDBus::Block, remainingMs(deadline));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return reply.arguments().front().value<QDBusVariant>().variant();
}

}  // namespace

bool statusNotifierItemsContain(const QStringList& items, qint64 pid, const BusNamePid& pidOf) {
  for (const QString& item : items) {
    const QString busName = item.section('/', 0, 0);
    if (busName.isEmpty()) continue;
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

bool statusNotifierHostRegistered(std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit.count());
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const auto value = watcherProperty(bus, "IsStatusNotifierHostRegistered", deadline);
  return value && value->toBool();
}

}  // namespace korvane::shell
