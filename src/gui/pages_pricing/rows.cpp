#include "gui/pages_pricing/rows.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "gui/custom/card_button.hpp"
#include "gui/custom/fonts.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/direction.hpp"
#include "gui/pages_pricing/shapes.hpp"
#include "gui/pricing/plans.hpp"

namespace korvane::pricingpage {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// What every row shares, looked up once per rebuild.
struct RowStyle {
  QFont title;
  QFont body;
  std::optional<QFont> chip;
  Qt::Alignment alignment;
  int pad = 0;
  bool rightToLeft = false;
};

RowStyle currentRowStyle() {
  RowStyle s;
  const int px = static_cast<int>(custom::ThemeSize("text"));
  s.title = custom::ThemeFont({.bold = true});
  s.title.setPixelSize(px);
  s.body = custom::ThemeFont();
  s.body.setPixelSize(px);
  s.chip = custom::FontResource("IRANYEKAN-BOLD");
  s.alignment = i18nqt::qtAlignForLanguage() | Qt::AlignVCenter;
  s.pad = static_cast<int>(custom::ThemeSize("padding"));
  s.rightToLeft = i18n::isRightToLeft();
  return s;
}

QLabel* rowLabel(const QString& text, const QFont& font, Qt::Alignment alignment) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setAlignment(alignment);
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

// The parts of a row that follow the selection and the disabled state, set
// alike on a new row and on one kept for the same plan.
void applyRowState(custom::CardButton& card, BarFrame& frame, PriceChip& chip, bool selected, bool disabled) {
  const BarColors bars = barColors(selected, disabled);
  frame.SetColors(bars.solid, bars.faint);
  chip.SetDisabled(disabled);
  card.setProperty("selected", selected);
  if (disabled) {
    card.SetBorder({34, 40, 38, 255}, 1);
  } else if (selected) {
    card.SetBorder({64, 249, 155, 255}, 2);
  } else {
    card.SetBorder({40, 45, 47, 255}, 1);
  }
  if (card.isEnabled() == disabled) disabled ? card.Disable() : card.Enable();
}

custom::CardButton* buildPricingRow(const api::PricingItem& item, bool selected, bool disabled,
                                    const SelectHandler& onSelect, const RowStyle& style) {
  const int pad = style.pad;

  auto* title = rowLabel(qs(pricing::planCardTitle(item)), style.title, style.alignment);
  title->setObjectName(QStringLiteral("planTitle"));
  auto* description = rowLabel(qs(item.Description), style.body, style.alignment);
  description->setObjectName(QStringLiteral("planDescription"));

  auto* chip = new PriceChip(qs(pricing::priceTextForLanguage(item.Price)), disabled, style.chip);
  auto* chipLine = new QHBoxLayout;
  chipLine->setContentsMargins(0, 0, 0, 0);
  // Left to right as written (chip on the right); mirrored for right to left.
  chipLine->setDirection(style.rightToLeft ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
  chipLine->addStretch(1);
  chipLine->addWidget(chip);

  // Left to right the faint bar is on the left and the solid one on the
  // right; mirrored for right-to-left.
  const BarColors bars = barColors(selected, disabled);
  auto* frame = new BarFrame(bars.solid, bars.faint, style.rightToLeft);
  // The card shows its content at once: handing it over before the frame
  // has a layout spares laying out every row twice.
  auto* card = new custom::CardButton(frame);
  auto* contentBox = new QVBoxLayout(frame);
  contentBox->setContentsMargins(pad + BarFrame::kBarWidth, pad, pad + BarFrame::kBarWidth, pad);
  auto* head = new QVBoxLayout;
  head->setContentsMargins(0, 0, 0, 0);
  head->addWidget(title);
  head->addLayout(chipLine);
  contentBox->addLayout(head);
  contentBox->addWidget(description);
  // Only once it has a parent: shown without one, a label becomes a window.
  description->setVisible(!item.Description.empty());

  card->setObjectName(QStringLiteral("planRow"));
  card->setProperty("planId", qs(item.ID));
  card->SetColors({16, 18, 19, 255}, {22, 26, 27, 255}, {230, 232, 236, 255});
  card->SetShadowColor({0, 0, 0, 70});
  card->SetCornerRadius(16);
  applyRowState(*card, *frame, *chip, selected, disabled);
  if (onSelect) card->OnTapped = [onSelect, item] { onSelect(item); };
  return card;
}

bool rowSelected(const api::PricingItem& item, const std::string& selectedID, bool disabled) {
  return !disabled && !item.ID.empty() && item.ID == selectedID;
}

}  // namespace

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
  const RowStyle style = currentRowStyle();
  out.reserve(items.size());
  for (const auto& item : items) {
    out.push_back(buildPricingRow(item, rowSelected(item, selectedID, disabled), disabled, onSelect, style));
  }
  return out;
}

void restylePricingRows(const std::vector<QWidget*>& rows, const std::vector<api::PricingItem>& items,
                        const std::string& selectedID, bool disabled) {
  for (std::size_t i = 0; i < rows.size() && i < items.size(); ++i) {
    auto* card = qobject_cast<custom::CardButton*>(rows[i]);
    auto* frame = card ? dynamic_cast<BarFrame*>(card->Content()) : nullptr;
    auto* chip =
        frame ? dynamic_cast<PriceChip*>(frame->findChild<QWidget*>(QStringLiteral("priceChip"))) : nullptr;
    if (chip) applyRowState(*card, *frame, *chip, rowSelected(items[i], selectedID, disabled), disabled);
  }
}

}  // namespace korvane::pricingpage
