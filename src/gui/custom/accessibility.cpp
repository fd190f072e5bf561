#include "gui/custom/accessibility.hpp"

#include <functional>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>

#include "base/log.hpp"
#include "gui/custom/button.hpp"
#include "gui/custom/card_button.hpp"
#include "gui/custom/fancy_label.hpp"
#include "gui/custom/font_label.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/toggle_pill.hpp"
#include "gui/custom/tooltip.hpp"

namespace korvane::custom {
namespace {

// What one widget class shows to assistive tools.
struct accessibleTraits {
  QAccessible::Role role;
  std::function<QString(QWidget*)> name;
  std::function<QString(QWidget*)> description;              // may be empty
  std::function<void(QWidget*, QAccessible::State&)> state;  // may be empty
  QString action;                                            // empty: none
  std::function<void(QWidget*)> perform;
};

// Directional marks, embeddings and isolates place text on screen; read
// aloud or on a braille line they are noise.
QString withoutDirectionMarks(QString text) {
  text.removeIf([](QChar c) {
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
  });
  return text;
}

class customAccessible final : public QAccessibleWidget {
 public:
  customAccessible(QWidget* w, const accessibleTraits& traits)
      : QAccessibleWidget(w, traits.role), traits_(traits) {}

  QString text(QAccessible::Text t) const override {
    // A name or description the page set wins over what the widget shows.
    if (t == QAccessible::Name) {
      const QString given = widget()->accessibleName();
      return given.isEmpty() && traits_.name ? withoutDirectionMarks(traits_.name(widget())) : given;
    }
    if (t == QAccessible::Description) {
      const QString given = widget()->accessibleDescription();
      return given.isEmpty() && traits_.description ? withoutDirectionMarks(traits_.description(widget())) : given;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (traits_.state) traits_.state(widget(), s);
    return s;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (!traits_.action.isEmpty() && !state().disabled) names << traits_.action;
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    if (name == traits_.action && !traits_.action.isEmpty()) {
      if (!state().disabled) traits_.perform(widget());
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  const accessibleTraits& traits_;  // one static entry per class
};

// The text a content widget shows: its own name, else its children's names
// one a line (a card holding a layout of labels).
QString shownText(QWidget* content, int depth = 0) {
  if (!content) return {};
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(content);
  if (!iface) return {};
  QString name = iface->text(QAccessible::Name);
  if (!name.isEmpty() || depth >= 3) return name;
  QStringList parts;
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    if (!child || !child->object() || !child->object()->isWidgetType()) continue;
    const QString text = shownText(static_cast<QWidget*>(child->object()), depth + 1);
    if (!text.isEmpty()) parts << text;
  }
  return parts.join(QLatin1Char('\n'));
}

QString firstOf(const QString& a, const QString& b) { return a.isEmpty() ? b : a; }

template <class W>
W* as(QWidget* w) {
  return static_cast<W*>(w);
}

void markPressed(QWidget* w, QAccessible::State& s) { s.pressed = as<pressable>(w)->Pressed(); }

void tap(QWidget* w) { as<pressable>(w)->Tapped(); }

using entry = std::pair<const QMetaObject*, accessibleTraits>;

const std::vector<entry>& traitsTable() {
  static const std::vector<entry> table = {
      {&Button::staticMetaObject,
       {QAccessible::Button,
        [](QWidget* w) { return as<Button>(w)->Label().text; },
        {},
        markPressed,
        QAccessibleActionInterface::pressAction(),
        tap}},
      {&CardButton::staticMetaObject,
       {QAccessible::Button,
        [](QWidget* w) { return shownText(as<CardButton>(w)->Content()); },
        {},
        markPressed,
        QAccessibleActionInterface::pressAction(),
        tap}},
      {&CustomIconButton::staticMetaObject,
       {QAccessible::Button,
        // An icon-only button is named by its tooltip.
        [](QWidget* w) {
          auto* b = as<CustomIconButton>(w);
          return firstOf(b->Label().text, b->TooltipText());
        },
        [](QWidget* w) {
          auto* b = as<CustomIconButton>(w);
          return b->Label().text.isEmpty() ? QString() : b->TooltipText();
        },
        markPressed, QAccessibleActionInterface::pressAction(), tap}},
      {&FontLabel::staticMetaObject,
       {QAccessible::StaticText,
        [](QWidget* w) { return as<FontLabel>(w)->TextObj().text; },
        {},
        {},
        {},
        {}}},
      {&FancyLabel::staticMetaObject,
       {QAccessible::StaticText,
        [](QWidget* w) {
          auto* l = as<FancyLabel>(w);
          QStringList lines;
          for (const QString& line : {l->TitleObj().text, l->TextObj().text}) {
            if (!line.isEmpty()) lines << line;
          }
          return lines.join(QLatin1Char('\n'));
        },
        {},
        {},
        {},
        {}}},
      {&TogglePill::staticMetaObject,
       {QAccessible::CheckBox,
        [](QWidget* w) {
          auto* p = as<TogglePill>(w);
          return firstOf(p->Label().text, p->TooltipText());
        },
        [](QWidget* w) {
          auto* p = as<TogglePill>(w);
          return p->Label().text.isEmpty() ? QString() : p->TooltipText();
        },
        [](QWidget* w, QAccessible::State& s) {
          auto* p = as<TogglePill>(w);
          s.checkable = true;
          s.checked = p->Checked();
          s.disabled = p->IsDisabled();
        },
        QAccessibleActionInterface::toggleAction(), [](QWidget* w) { as<TogglePill>(w)->Tapped(); }}},
      {&tooltipBubble::staticMetaObject,
       {QAccessible::ToolTip,
        [](QWidget* w) { return as<tooltipBubble>(w)->TextObj().text; },
        {},
        {},
        {},
        {}}},
      {&TooltipLayer::staticMetaObject, {QAccessible::Pane, {}, {}, {}, {}, {}}},
  };
  return table;
}

// Qt asks with the object's class name, then with each base class's name, so
// a page's subclass of a widget gets the widget's interface.
QAccessibleInterface* customFactory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  for (const auto& [meta, traits] : traitsTable()) {
    if (className == QLatin1String(meta->className())) {
      return new customAccessible(static_cast<QWidget*>(object), traits);
    }
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  if (!QCoreApplication::instance()) {
    base::Log("[WARN] accessibility not installed: no application yet");
    return;
  }
  installed = true;
  QAccessible::installFactory(customFactory);
}

void announceNameChange(QObject* widget) {
  if (!widget || !QAccessible::isActive()) return;
  QAccessibleEvent event(widget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void announceStateChange(QObject* widget, StateChange change) {
  if (!widget || !QAccessible::isActive()) return;
  QAccessible::State changed;
  switch (change) {
    case StateChange::Checked:
      changed.checked = true;
      break;
    case StateChange::Disabled:
      changed.disabled = true;
      break;
  }
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace korvane::custom
