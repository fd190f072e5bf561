#include "gui/i18n_qt/direction.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QWidget>
#include <cmath>

#include "gui/custom/theme.hpp"

namespace korvane::i18nqt {

namespace {

void addMember(QHBoxLayout* box, i18n::RowMember member, QWidget* widget) {
  if (member == i18n::RowMember::Spacer) {
    box->addStretch(1);
  } else {
    box->addWidget(widget);
  }
}

// No margins and the theme's standard spacing, like every box of the pages.
QHBoxLayout* newBox() {
  auto* box = new QHBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(static_cast<int>(std::lround(custom::CurrentTheme()->Size("padding"))));
  return box;
}

void fill(QHBoxLayout* box, QWidget* widget) {
  const i18n::RowOrder order = i18n::trailingBoxOrder();
  addMember(box, order.first, widget);
  addMember(box, order.second, widget);
}

}  // namespace

Qt::Alignment toQtAlignment(i18n::TextAlign a) {
  switch (a) {
    case i18n::TextAlign::Trailing:
      return Qt::AlignRight | Qt::AlignAbsolute;
    case i18n::TextAlign::Center:
      return Qt::AlignHCenter;
    case i18n::TextAlign::Leading:
      break;
  }
  return Qt::AlignLeft | Qt::AlignAbsolute;
}

Qt::Alignment qtAlignForLanguage() { return toQtAlignment(i18n::textAlignForLanguage()); }

QHBoxLayout* alignTrailingBox(QWidget* widget) {
  QHBoxLayout* box = newBox();
  fill(box, widget);
  return box;
}

void applyDirectionalRow(QHBoxLayout* box, QWidget* widget) {
  if (box == nullptr || widget == nullptr) return;
  while (QLayoutItem* item = box->takeAt(0)) {
    // A member the new pair does not keep must not linger as a stray child
    // drawn at its old place.
    if (QWidget* member = item->widget(); member != nullptr && member != widget) member->deleteLater();
    if (QLayout* nested = item->layout(); nested != nullptr) {
      delete nested;
      continue;
    }
    delete item;
  }
  fill(box, widget);
  box->invalidate();
  if (QWidget* parent = box->parentWidget()) parent->update();
}

QHBoxLayout* directionalRow(QWidget* widget) {
  QHBoxLayout* box = newBox();
  applyDirectionalRow(box, widget);
  return box;
}

void applyDirectionalLabel(QLabel* label) {
  if (label == nullptr) return;
  label->setAlignment((label->alignment() & Qt::AlignVertical_Mask) | qtAlignForLanguage());
  label->update();
}

}  // namespace korvane::i18nqt
