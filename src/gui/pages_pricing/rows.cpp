#include "gui/pages_pricing/rows.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "gui/custom/card_button.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/direction.hpp"
#include "gui/pages_pricing/shapes.hpp"
#include "gui/pricing/plans.hpp"

namespace korvane::pricingpage {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* rowLabel(const QString& text, bool bold) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setAlignment(i18nqt::qtAlignForLanguage() | Qt::AlignVCenter);
  QFont font = custom::ThemeFont({.bold = bold});
  font.setPixelSize(static_cast<int>(custom::ThemeSize("text")));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  return label;
}

struct BarColors {
  QColor solid;
  QColor faint;
};

BarColors barColors(bool selected, bool disabled) {
  if (disabled) return {{38, 56, 46, 255}, {38, 56, 46, 18}};
  if (selected) return {{64, 249, 155, 255}, {64, 249, 155, 28}};
  return {{45, 90, 65, 255}, {64, 249, 155, 28}};
}

// Left to right as written; right to left mirrored.
QBoxLayout::Direction rowDirection() {
  return i18n::isRightToLeft() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight;
}

}  // namespace

custom::CardButton* buildPricingRow(const api::PricingItem& item, bool selected, bool disabled,
                                    const SelectHandler& onSelect) {
  const int pad = static_cast<int>(custom::ThemeSize("padding"));

  auto* title = rowLabel(qs(pricing::planCardTitle(item)), true);
  title->setObjectName(QStringLiteral("planTitle"));
  auto* description = rowLabel(qs(item.Description), false);
  description->setObjectName(QStringLiteral("planDescription"));
  description->setVisible(!item.Description.empty());

  auto* chip = new PriceChip(qs(pricing::priceTextForLanguage(item.Price)), disabled);
  auto* chipLine = new QHBoxLayout;
  chipLine->setContentsMargins(0, 0, 0, 0);
  chipLine->setDirection(rowDirection());
  chipLine->addStretch(1);
  chipLine->addWidget(chip);

  auto* content = new QWidget;
  auto* contentBox = new QVBoxLayout(content);
  contentBox->setContentsMargins(pad, pad, pad, pad);
  auto* head = new QVBoxLayout;
  head->setContentsMargins(0, 0, 0, 0);
  head->addWidget(title);
  head->addLayout(chipLine);
  contentBox->addLayout(head);
  contentBox->addWidget(description);

  // Written left to right: faint bar, content, solid bar; mirrored puts the
  // solid bar on the left.
  const BarColors bars = barColors(selected, disabled);
  auto* frame = new QWidget;
  frame->setAttribute(Qt::WA_TranslucentBackground);
  auto* frameBox = new QHBoxLayout(frame);
  frameBox->setContentsMargins(0, 0, 0, 0);
  frameBox->setSpacing(0);
  frameBox->setDirection(rowDirection());
  auto* faint = newBar(bars.faint, 3);
  faint->setObjectName(QStringLiteral("faintBar"));
  auto* solid = newBar(bars.solid, 3);
  solid->setObjectName(QStringLiteral("solidBar"));
  frameBox->addWidget(faint);
  frameBox->addWidget(content, 1);
  frameBox->addWidget(solid);

  auto* card = new custom::CardButton(frame);
  card->setObjectName(QStringLiteral("planRow"));
  card->setProperty("planId", qs(item.ID));
  card->setProperty("selected", selected);
  card->SetColors({16, 18, 19, 255}, {22, 26, 27, 255}, {230, 232, 236, 255});
  card->SetShadowColor({0, 0, 0, 70});
  card->SetCornerRadius(16);
  if (disabled) {
    card->SetBorder({34, 40, 38, 255}, 1);
    card->Disable();
  } else if (selected) {
    card->SetBorder({64, 249, 155, 255}, 2);
  } else {
    card->SetBorder({40, 45, 47, 255}, 1);
  }
  if (onSelect) card->OnTapped = [onSelect, item] { onSelect(item); };
  return card;
}

std::vector<QWidget*> buildPricingRows(const std::vector<api::PricingItem>& items,
                                       const std::string& selectedID, bool disabled,
                                       const SelectHandler& onSelect) {
  std::vector<QWidget*> out;
  if (items.empty()) {
    auto* empty = new QLabel(qs(i18n::Tr("ui.pricing.empty")));
    empty->setObjectName(QStringLiteral("plansEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    out.push_back(empty);
    return out;
  }
  out.reserve(items.size() * 2);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      auto* gap = new QWidget;
      gap->setMinimumHeight(2);
      gap->setAttribute(Qt::WA_TranslucentBackground);
      out.push_back(gap);
    }
    const bool selected = !disabled && !items[i].ID.empty() && items[i].ID == selectedID;
    out.push_back(buildPricingRow(items[i], selected, disabled, onSelect));
  }
  return out;
}

}  // namespace korvane::pricingpage
