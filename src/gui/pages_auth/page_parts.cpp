#include "gui/pages_auth/page_parts.hpp"

#include <cmath>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/custom/button.hpp"
#include "gui/custom/fonts.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/direction.hpp"

namespace korvane::pages {

namespace {

QString cssColor(app::Rgba c) { return QString("rgba(%1, %2, %3, %4)").arg(c.r).arg(c.g).arg(c.b).arg(c.a); }

int padding() { return static_cast<int>(std::lround(custom::ThemeSize("padding"))); }

}  // namespace

QString trText(std::string_view key) { return QString::fromStdString(i18n::Tr(key)); }

QLineEdit* newEntry(QWidget* parent, bool password) {
  auto* entry = new QLineEdit(parent);
  if (password) entry->setEchoMode(QLineEdit::Password);
  entry->setMinimumHeight(36);
  return entry;
}

void setEntryLabel(QLineEdit* entry, std::string_view key) {
  entry->setPlaceholderText(trText(key));
  entry->setAccessibleName(entry->placeholderText());
}

QLabel* newTitle(QWidget* parent) {
  auto* title = new QLabel(parent);
  QFont font = custom::FontResource("IRANYEKAN-BOLD").value_or(custom::ThemeFont({.bold = true}));
  font.setPixelSize(22);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet("color: rgba(230, 232, 236, 255);");
  return title;
}

QLabel* newLogo(QWidget* parent, const QPixmap& logo) {
  auto* image = new QLabel(parent);
  image->setObjectName("appLogo");
  image->setMinimumSize(96, 96);
  image->setAlignment(Qt::AlignCenter);
  if (!logo.isNull()) image->setPixmap(logo.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return image;
}

QFrame* newSeparator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet("color: rgba(255, 255, 255, 40);");
  return line;
}

custom::Button* newGreenButton(QWidget* parent) {
  auto* button = new custom::Button(QString(), {}, parent);
  button->SetColors(QColor(64, 249, 155, 255), QColor(56, 241, 147, 240), QColor(0, 0, 0, 255));
  return button;
}

custom::Button* newBlueButton(QWidget* parent) {
  auto* button = new custom::Button(QString(), {}, parent);
  button->SetColors(QColor(66, 165, 246, 255), QColor(58, 157, 238, 255), QColor(255, 255, 255, 255));
  return button;
}

StatusLine::StatusLine(QWidget* parent) : label_(new QLabel(parent)) {
  label_->setObjectName("statusLabel");
  QFont font = custom::ThemeFont();
  font.setPixelSize(static_cast<int>(std::lround(custom::ThemeSize("text"))));
  label_->setFont(font);
  label_->setWordWrap(true);
  paint();
  Retranslate();
}

void StatusLine::Show(std::string_view key, app::StatusTone tone) {
  key_ = key;
  tone_ = tone;
  paint();
  label_->setText(trText(key_));
  label_->setVisible(true);
}

void StatusLine::Clear() {
  key_.clear();
  label_->clear();
}

void StatusLine::Retranslate() {
  label_->setText(key_.empty() ? QString() : trText(key_));
  i18nqt::applyDirectionalLabel(label_);
}

void StatusLine::paint() { label_->setStyleSheet("color: " + cssColor(app::statusColor(tone_)) + ";"); }

QVBoxLayout* resetPageLayout(QWidget* page) {
  // Deleting a layout leaves its widgets on the page (they are the page's
  // children), so the entries keep their text and their focus.
  delete page->layout();
  auto* box = new QVBoxLayout(page);
  const int pad = padding() * 2;
  box->setContentsMargins(pad * 2, pad, pad * 2, pad * 2);
  box->setSpacing(padding());
  return box;
}

}  // namespace korvane::pages
