#include "gui/shell/tray.hpp"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "base/log.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/shell/resources.hpp"
#include "gui/shell/status_notifier.hpp"
#include "gui/shell/tray_menu_view.hpp"

namespace korvane::shell {

namespace {

// A host registers itself with its watcher a moment after the watcher's name
// appears; ask a few times before waiting for the next appearance.
constexpr int kHostPollMs = 200;
constexpr int kHostPolls = 25;

QString tr(const char* key) { return QString::fromStdString(i18n::Tr(key)); }

}  // namespace

TrayEntry TrayEntry::Action(std::string id, QString label, bool enabled, bool checked) {
  return TrayEntry{Kind::Action, std::move(id), std::move(label), enabled, checked, {}};
}

TrayEntry TrayEntry::Separator() { return TrayEntry{Kind::Separator, {}, {}, true, false, {}}; }

TrayEntry TrayEntry::Submenu(std::string id, QString label, std::vector<TrayEntry> entries, bool enabled) {
  return TrayEntry{Kind::Submenu, std::move(id), std::move(label), enabled, false, std::move(entries)};
}

TrayMenuModel StandardTrayMenu(std::vector<TrayEntry> servers, bool selectEnabled, bool connectEnabled,
                               bool disconnectEnabled) {
  return TrayMenuModel{
      "Korvane",
      {
          TrayEntry::Action(kTrayShow, tr("tray.show")),
          TrayEntry::Submenu(kTraySelect, tr("tray.select"), std::move(servers), selectEnabled),
          TrayEntry::Separator(),
          TrayEntry::Action(kTrayConnect, tr("tray.connect"), connectEnabled),
          TrayEntry::Action(kTrayDisconnect, tr("tray.disconnect"), disconnectEnabled),
          TrayEntry::Separator(),
          TrayEntry::Action(kTrayQuit, tr("tray.quit")),
      },
  };
}

Tray::Tray(ActionHandler onAction) : onAction_(std::move(onAction)) {}

Tray::~Tray() { Stop(); }

void Tray::Start(std::function<void()> onReady) {
  if (stopped_ || Ready() || watcher_) return;
  onReady_ = std::move(onReady);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    base::Log("tray unavailable: no session bus");
    return;
  }
  // Qt decides once per process whether the tray goes over D-Bus, on the first
  // tray call: no tray call happens before a host is there.
  watcher_ = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration);
  QObject::connect(watcher_, &QDBusServiceWatcher::serviceRegistered, watcher_, [this] {
    retriesLeft_ = kHostPolls;
    askHost();
  });
  retry_ = new QTimer();
  retry_->setSingleShot(true);
  retry_->setInterval(kHostPollMs);
  QObject::connect(retry_, &QTimer::timeout, retry_, [this] { askHost(); });
  // A watcher that is already there may register its host in a moment.
  retriesLeft_ = kHostPolls;
  askHost();
}

void Tray::askHost() {
  // One question at a time: an answer that is still coming goes on asking.
  if (stopped_ || Ready() || asking_) return;
  asking_ = true;
  askStatusNotifierHostRegistered(retry_, [this](bool registered) {
    asking_ = false;
    if (stopped_ || Ready()) return;
    if (registered) {
      setup();
      return;
    }
    if (!toldWaiting_) {
      toldWaiting_ = true;
      base::Log("tray unavailable: no tray host on the session bus; waiting for one");
    }
    if (retriesLeft_-- > 0) retry_->start();
  });
}

void Tray::setup() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    base::Log("tray unavailable: the toolkit offers no system tray");
    return;
  }
  delete watcher_;
  watcher_ = nullptr;
  delete retry_;
  retry_ = nullptr;
  menu_ = std::make_unique<QMenu>();
  icon_ = new QSystemTrayIcon();
  // Handled after the menu's own signal returned, so a handler may change
  // the menu that holds the action.
  view_ = std::make_unique<TrayMenuView>(menu_.get(), [this](const std::string& id) {
    QTimer::singleShot(0, icon_, [this, id] {
      if (!onAction_) return;
      try {
        onAction_(id);
      } catch (const std::exception& e) {
        base::Log("[ui panic] tray action %s: %s", id, std::string(e.what()));
      }
    });
  });
  icon_->setToolTip("Korvane");
  render();
  icon_->setContextMenu(menu_.get());
  SetConnected(connected_);
  icon_->show();
  if (onReady_) onReady_();
}

void Tray::Stop() {
  stopped_ = true;
  delete watcher_;
  watcher_ = nullptr;
  delete retry_;
  retry_ = nullptr;
  if (icon_) {
    icon_->hide();
    delete icon_;
    icon_ = nullptr;
  }
  view_.reset();
  menu_.reset();
}

void Tray::SetMenu(TrayMenuModel model) {
  if (model == model_) return;
  model_ = std::move(model);
  if (Ready()) render();
}

void Tray::render() { view_->Show(model_); }

void Tray::SetConnected(bool connected) {
  connected_ = connected;
  if (!Ready()) return;
  auto pixmap = LoadPixmap(connected ? "img/trayConnected.png" : "img/trayDisconnected.png");
  if (!pixmap) {
    base::Log("tray icon load failed: %v", pixmap.error());
    return;
  }
  icon_->setIcon(QIcon(*pixmap));
}

bool Tray::CanRestoreWindow() const {
  return Ready() && hasRegisteredStatusNotifierItem(QCoreApplication::applicationPid());
}

}  // namespace korvane::shell
