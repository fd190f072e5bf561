#include "gui/shell/tray_menu_view.hpp"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QMenu>

namespace korvane::shell {

namespace {

// Every setter below posts a change to the menu and its D-Bus item, so each
// is called only for a value that differs. An entry is checkable only while
// checked, as a freshly added one is.
void applyAction(QAction* action, const TrayEntry& entry) {
  if (action->text() != entry.label) action->setText(entry.label);
  if (action->isEnabled() != entry.enabled) action->setEnabled(entry.enabled);
  if (entry.checked) {
    if (!action->isCheckable()) action->setCheckable(true);
    if (!action->isChecked()) action->setChecked(true);
  } else {
    if (action->isChecked()) action->setChecked(false);
    if (action->isCheckable()) action->setCheckable(false);
  }
}

// Past this many changed entries a submenu is taken out of its menu while it
// is updated: out of it, its changes post nothing to the D-Bus menu, and
// putting it back posts one layout change instead of one update each.
constexpr std::size_t kDetachedUpdateAbove = 16;

bool actionDiffers(const QAction* action, const TrayEntry& entry) {
  return action->text() != entry.label || action->isEnabled() != entry.enabled ||
         action->isChecked() != entry.checked || action->isCheckable() != entry.checked;
}

}  // namespace

TrayMenuView::TrayMenuView(QMenu* menu, ChosenHandler onChosen)
    : menu_(menu), onChosen_(std::move(onChosen)) {}

void TrayMenuView::Show(const TrayMenuModel& model) {
  if (menu_->title() != model.title) menu_->setTitle(model.title);
  sync(menu_, items_, model.entries);
}

void TrayMenuView::sync(QMenu* into, std::vector<Item>& items, const std::vector<TrayEntry>& entries) {
  std::size_t kept = 0;
  const std::size_t common = std::min(items.size(), entries.size());
  while (kept < common && items[kept].kind == entries[kept].kind) ++kept;
  // From the end, so the menu's own lists shrink from their tail.
  while (items.size() > kept) {
    Item& item = items.back();
    // A submenu's action belongs to its menu; either leaves the menu when
    // deleted.
    if (item.menu) {
      delete item.menu;
    } else {
      delete item.action;
    }
    items.pop_back();
  }
  for (std::size_t i = 0; i < kept; ++i)
    update(into, items[i], entries[i], i + 1 < kept ? items[i + 1].action : nullptr);
  items.reserve(entries.size());
  for (std::size_t i = kept; i < entries.size(); ++i) items.push_back(add(into, entries[i]));
}

TrayMenuView::Item TrayMenuView::add(QMenu* into, const TrayEntry& entry) {
  Item item{entry.kind, nullptr, nullptr, entry.id, {}};
  switch (entry.kind) {
    case TrayEntry::Kind::Separator:
      item.action = into->addSeparator();
      break;
    case TrayEntry::Kind::Submenu:
      // Filled before it joins the menu, so its entries reach the D-Bus
      // menu in one step.
      item.menu = new QMenu(entry.label, menu_);
      sync(item.menu, item.items, entry.entries);
      item.action = into->addMenu(item.menu);
      item.action->setEnabled(entry.enabled);
      break;
    case TrayEntry::Kind::Action: {
      item.action = new QAction(entry.label, into);
      applyAction(item.action, entry);
      QAction* action = item.action;
      QObject::connect(action, &QAction::triggered, action, [this, action] { chosen(action); });
      into->addAction(action);
      break;
    }
  }
  return item;
}

std::size_t TrayMenuView::changes(const std::vector<Item>& items, const std::vector<TrayEntry>& entries) {
  std::size_t changed = std::max(items.size(), entries.size()) - std::min(items.size(), entries.size());
  for (std::size_t i = 0; i < std::min(items.size(), entries.size()); ++i) {
    const Item& item = items[i];
    const TrayEntry& entry = entries[i];
    if (item.kind != entry.kind || item.kind == TrayEntry::Kind::Submenu ||
        (item.kind == TrayEntry::Kind::Action && actionDiffers(item.action, entry)))
      ++changed;
  }
  return changed;
}

void TrayMenuView::update(QMenu* into, Item& item, const TrayEntry& entry, QAction* next) {
  if (item.id != entry.id) item.id = entry.id;
  switch (item.kind) {
    case TrayEntry::Kind::Separator:
      break;
    case TrayEntry::Kind::Submenu:
      if (item.menu->title() != entry.label) item.menu->setTitle(entry.label);
      if (item.action->isEnabled() != entry.enabled) item.action->setEnabled(entry.enabled);
      if (changes(item.items, entry.entries) > kDetachedUpdateAbove) {
        into->removeAction(item.action);
        sync(item.menu, item.items, entry.entries);
        into->insertAction(next, item.action);
      } else {
        sync(item.menu, item.items, entry.entries);
      }
      break;
    case TrayEntry::Kind::Action:
      applyAction(item.action, entry);
      break;
  }
}

void TrayMenuView::chosen(const QAction* action) const {
  // A click is rare: a walk over the entries costs less than an index that
  // every update would have to keep.
  const std::function<const Item*(const std::vector<Item>&)> find =
      [&](const std::vector<Item>& items) -> const Item* {
    for (const Item& item : items) {
      if (item.kind == TrayEntry::Kind::Action && item.action == action) return &item;
      if (const Item* hit = find(item.items)) return hit;
    }
    return nullptr;
  };
  const Item* item = find(items_);
  if (item && onChosen_) onChosen_(item->id);
}

}  // namespace korvane::shell
