// The language button of the sign-in, sign-up and dashboard pages, and the
// menu of the six languages it opens.
#pragma once

#include <functional>
#include <string>

class QMenu;

namespace korvane::custom {
class CustomIconButton;
}

namespace korvane::pages {

// Called with the chosen code ("fa", "en", ...). UI thread.
using LanguageAction = std::function<void(const std::string& code)>;

inline constexpr int kLanguageButtonSide = 32;

// A 32 x 32 icon button without text ("img/translation.svg"), its tooltip
// "tooltip.changeLanguage"; a tap opens the language menu. UI thread.
custom::CustomIconButton* buildLanguageButton(LanguageAction action);

// Opens the menu under the button's bottom-left corner: "FA", "AR", "EN",
// "DE", "RU", "ZH", a check on the current language. Returns the open menu
// (it deletes itself when closed), or null without a button or while the
// button is not shown in a window. UI thread.
QMenu* showLanguageMenu(custom::CustomIconButton* button, LanguageAction action);

}  // namespace korvane::pages
