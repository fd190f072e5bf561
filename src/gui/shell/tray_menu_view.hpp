// Keeps a QMenu in step with a tray menu model. A new model updates the menu
// in place: an entry of the same kind at the same place keeps its action and
// takes the new label, check and enabled state, and only what differs is
// added or removed. Each changed action is one update on the tray's D-Bus
// menu, while a rebuild would post a layout change per removed and added
// entry and make the host read the whole menu again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/shell/tray.hpp"

class QAction;
class QMenu;

namespace korvane::shell {

// UI thread only.
class TrayMenuView {
 public:
  using ChosenHandler = std::function<void(const std::string& id)>;
  // Draws into menu, which must outlive the view or be deleted with it.
  // onChosen gets the id of an action when it is triggered, synchronously.
  TrayMenuView(QMenu* menu, ChosenHandler onChosen);
  TrayMenuView(const TrayMenuView&) = delete;
  TrayMenuView& operator=(const TrayMenuView&) = delete;

  void Show(const TrayMenuModel& model);

 private:
  struct Item {
    TrayEntry::Kind kind = TrayEntry::Kind::Action;
    QAction* action = nullptr;  // of a submenu: its menu's action
    QMenu* menu = nullptr;      // of a submenu
    std::string id;
    std::vector<Item> items;  // of a submenu
  };

  void sync(QMenu* into, std::vector<Item>& items, const std::vector<TrayEntry>& entries);
  Item add(QMenu* into, const TrayEntry& entry);
  // next: the action after item in into, or null.
  void update(QMenu* into, Item& item, const TrayEntry& entry, QAction* next);
  static std::size_t changes(const std::vector<Item>& items, const std::vector<TrayEntry>& entries);
  void chosen(const QAction* action) const;

  QMenu* menu_;
  ChosenHandler onChosen_;
  std::vector<Item> items_;
};

}  // namespace korvane::shell
