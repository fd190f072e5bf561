// The pieces both account pages are made of.
#pragma once

#include <string>
#include <string_view>

#include <QPixmap>

#include "gui/app/auth_forms.hpp"

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace korvane::custom {
class Button;
}

namespace korvane::pages {

QString trText(std::string_view key);

QLineEdit* newEntry(QWidget* parent, bool password);
// The entry's placeholder, also its name for assistive tools.
void setEntryLabel(QLineEdit* entry, std::string_view key);
QLabel* newTitle(QWidget* parent);
QLabel* newLogo(QWidget* parent, const QPixmap& logo);
QFrame* newSeparator(QWidget* parent);
custom::Button* newGreenButton(QWidget* parent);
custom::Button* newBlueButton(QWidget* parent);

// The status line: one line of text whose key and tone it remembers, so a
// language change re-translates what it shows.
class StatusLine {
 public:
  explicit StatusLine(QWidget* parent);
  QLabel* Label() const { return label_; }
  void Show(std::string_view key, app::StatusTone tone);
  void Clear();
  // Re-translates the text and aligns it to the trailing edge in Persian
  // and Arabic, to the leading edge otherwise.
  void Retranslate();
  app::StatusTone Tone() const { return tone_; }
  const std::string& Key() const { return key_; }

 private:
  void paint();
  QLabel* label_;
  std::string key_;
  app::StatusTone tone_ = app::StatusTone::Initial;
};

// A fresh vertical box with the theme's padding on page, replacing (and
// deleting) the layout it had; the widgets stay where they are.
QVBoxLayout* resetPageLayout(QWidget* page);

}  // namespace korvane::pages
