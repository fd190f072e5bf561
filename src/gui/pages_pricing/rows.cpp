#include "gui/pages_pricing/rows.hpp"

#include <QApplication>
#include <QLabel>
#include <QStyle>

#include "base/format.hpp"
#include "gui/custom/card_button.hpp"
#include "gui/custom/fonts.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/direction.hpp"
#include "gui/pages_pricing/plan_card.hpp"
#include "gui/pricing/plans.hpp"

namespace korvane::pricingpage {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Looked up once per rebuild.
struct RowLook {
  PlanCardLook card;
  QFont chipFont;
};

RowLook currentLook() {
  RowLook row;
  PlanCardLook& look = row.card;
  const int px = static_cast<int>(custom::ThemeSize("text"));
  look.title = custom::ThemeFont({.bold = true});
  look.title.setPixelSize(px);
  look.body = custom::ThemeFont();
  look.body.setPixelSize(px);
  look.alignment = i18nqt::qtAlignForLanguage();
  look.pad = static_cast<int>(custom::ThemeSize("padding"));
  const int spacing = QApplication::style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
  if (spacing >= 0) look.spacing = spacing;
  look.rightToLeft = i18n::isRightToLeft();
  row.chipFont = PriceChip::FontFrom(custom::FontResource("IRANYEKAN-BOLD"));
  return row;
}

PlanCardTexts cardTexts(const api::PricingItem& item) {
  const std::string title = pricing::planCardTitle(item);
  // In reading order: the chip's text is in drawing order.
  const std::string price = i18n::FormatBidi(base::Fmt("%s %s", item.Price, i18n::Tr("ui.pricing.currency")));
  std::string spoken = title + "\n" + price;
  if (!item.Description.empty()) spoken += "\n" + item.Description;
  return {.title = qs(title),
          .description = qs(item.Description),
          .spoken = qs(spoken)};
}

// The parts of a row that follow the selection and the disabled state, set
// alike on a new row and on one kept for the same plan.
void applyRowState(custom::CardButton& card, PlanCard& content, bool selected, bool disabled) {
  content.SetState(selected, disabled);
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
                                    const SelectHandler& onSelect, const RowLook& look, QWidget* parent) {
  auto* card = new custom::CardButton(nullptr, {}, parent);
  auto* content = new PlanCard(cardTexts(item), buildPricingChip(item.Price, disabled, look.chipFont), look.card,
                               disabled, card);
  card->SetContent(content);
  card->setObjectName(QStringLiteral("planRow"));
  card->setProperty("planId", qs(item.ID));
  card->SetColors({16, 18, 19, 255}, {22, 26, 27, 255}, {230, 232, 236, 255});
  card->SetShadowColor({0, 0, 0, 70});
  card->SetCornerRadius(16);
  applyRowState(*card, *content, selected, disabled);
  if (onSelect) card->OnTapped = [onSelect, item] { onSelect(item); };
  return card;
}

bool rowSelected(const api::PricingItem& item, const std::string& selectedID, bool disabled) {
  return !disabled && !item.ID.empty() && item.ID == selectedID;
}

}  // namespace

PriceChip buildPricingChip(std::string_view price, bool disabled, const QFont& font) {
  return {qs(pricing::priceTextForLanguage(price)), disabled, font};
}

std::vector<QWidget*> buildPricingRows(const std::vector<api::PricingItem>& items,
                                       const std::string& selectedID, bool disabled,
                                       const SelectHandler& onSelect, QWidget* parent) {
  std::vector<QWidget*> out;
  if (items.empty()) {
    auto* empty = new QLabel(qs(i18n::Tr("ui.pricing.empty")), parent);
    empty->setObjectName(QStringLiteral("plansEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    out.push_back(empty);
    return out;
  }
  const RowLook look = currentLook();
  out.reserve(items.size());
  for (const auto& item : items) {
    out.push_back(
        buildPricingRow(item, rowSelected(item, selectedID, disabled), disabled, onSelect, look, parent));
  }
  return out;
}

void restylePricingRows(const std::vector<QWidget*>& rows, const std::vector<api::PricingItem>& items,
                        const std::string& selectedID, bool disabled) {
  for (std::size_t i = 0; i < rows.size() && i < items.size(); ++i) {
    auto* card = qobject_cast<custom::CardButton*>(rows[i]);
    auto* content = card ? dynamic_cast<PlanCard*>(card->Content()) : nullptr;
    if (content) applyRowState(*card, *content, rowSelected(items[i], selectedID, disabled), disabled);
  }
}

}  // namespace korvane::pricingpage
