// The tray icon and its menu. The menu is drawn from a plain model, so the
// application layer decides what it holds and the tray only renders it and
// reports which entry was chosen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace korvane::shell {

class TrayMenuView;

struct TrayEntry {
  enum class Kind { Action, Separator, Submenu };
  Kind kind = Kind::Action;
  std::string id;  // reported when an action is chosen
  QString label;
  bool enabled = true;
  bool checked = false;            // drawn as a check mark
  std::vector<TrayEntry> entries;  // of a submenu

  static TrayEntry Action(std::string id, QString label, bool enabled = true, bool checked = false);
  static TrayEntry Separator();
  static TrayEntry Submenu(std::string id, QString label, std::vector<TrayEntry> entries,
                           bool enabled = true);
  bool operator==(const TrayEntry&) const = default;
};

struct TrayMenuModel {
  QString title;  // the menu's own label
  std::vector<TrayEntry> entries;
  bool operator==(const TrayMenuModel&) const = default;
};

// Ids of the entries the shell itself answers.
inline constexpr const char* kTrayShow = "show";
inline constexpr const char* kTraySelect = "select";
inline constexpr const char* kTrayConnect = "connect";
inline constexpr const char* kTrayDisconnect = "disconnect";
inline constexpr const char* kTrayQuit = "quit";

// The seven entries in the current language, with connect and disconnect
// enabled as given and the servers (if any) in the select submenu.
TrayMenuModel StandardTrayMenu(std::vector<TrayEntry> servers, bool selectEnabled, bool connectEnabled,
                               bool disconnectEnabled);

// UI thread only.
class Tray {
 public:
  using ActionHandler = std::function<void(const std::string& id)>;
  explicit Tray(ActionHandler onAction);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Sets the tray up once the session bus answers that a tray host is
  // registered (never waiting for the answer); otherwise watches for the
  // host's watcher to appear and sets up then.
  // Without a session bus there is no tray. onReady runs once the icon is
  // installed.
  void Start(std::function<void()> onReady = {});
  // Removes the icon and stops watching; nothing is set up after this.
  void Stop();

  bool Ready() const { return icon_ != nullptr; }
  // Replaces the menu; kept and drawn once the tray is set up. The menu is
  // updated in place (see TrayMenuView); an equal model leaves it untouched.
  void SetMenu(TrayMenuModel model);
  const TrayMenuModel& Menu() const { return model_; }
  void SetConnected(bool connected);
  bool Connected() const { return connected_; }
  // Ready, and an item of this process is registered with the host, so a
  // hidden window can be brought back.
  bool CanRestoreWindow() const;

 private:
  void askHost();
  void setup();
  void render();

  ActionHandler onAction_;
  std::function<void()> onReady_;
  TrayMenuModel model_;
  bool connected_ = false;
  bool stopped_ = false;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<TrayMenuView> view_;
  QSystemTrayIcon* icon_ = nullptr;
  QDBusServiceWatcher* watcher_ = nullptr;
  QTimer* retry_ = nullptr;
  int retriesLeft_ = 0;
  bool asking_ = false;
  bool toldWaiting_ = false;
};

}  // namespace korvane::shell
