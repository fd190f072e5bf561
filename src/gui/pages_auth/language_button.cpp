#include "gui/pages_auth/language_button.hpp"

#include <QMenu>

#include "assets/assets.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::pages {

custom::CustomIconButton* buildLanguageButton(LanguageAction action) {
  QIcon icon;
  if (auto data = assets::GetAsset("img/translation.svg")) icon = custom::IconFromData(*data);
  auto* button = new custom::CustomIconButton(QString(), icon, {});
  button->setObjectName("languageButton");
  button->SetColors(QColor(0, 0, 0, 0), QColor(45, 47, 49, 120), QColor(230, 232, 236, 255));
  button->SetIconSize(20);
  button->SetCornerRadius(8);
  button->SetBorder(QColor(0, 0, 0, 255), 2);
  button->setFixedSize(kLanguageButtonSide, kLanguageButtonSide);
  button->SetTooltip([] { return QString::fromStdString(i18n::Tr("tooltip.changeLanguage")); });
  // Icon buttons deliver taps on the UI thread.
  button->OnTapped = [button, action = std::move(action)] { showLanguageMenu(button, action); };
  return button;
}

QMenu* showLanguageMenu(custom::CustomIconButton* button, LanguageAction action) {
  if (button == nullptr || !button->isVisible() || button->window() == nullptr) return nullptr;
  auto* menu = new QMenu(button);
  menu->setObjectName("languageMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const std::string current = i18n::currentLanguage();
  for (std::string_view code : i18n::SupportedLanguages()) {
    QAction* item =
        menu->addAction(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())).toUpper());
    item->setCheckable(true);
    item->setChecked(code == current);
    QObject::connect(item, &QAction::triggered, menu, [action, code = std::string(code)] {
      if (action) action(code);
    });
  }
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  return menu;
}

}  // namespace korvane::pages
