#include "gui/pricing/plans.hpp"

#include "base/format.hpp"
#include "base/text.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::pricing {

std::vector<api::PricingItem> filterPlans(const std::vector<api::PricingItem>& items) {
  std::vector<api::PricingItem> out;
  for (const auto& item : items) {
    if (item.Bandwidth <= 0 || item.IsActive) out.push_back(item);
  }
  return out;
}

std::string planCardTitle(const api::PricingItem& item) {
  if (item.Bandwidth <= 0) return i18n::FormatBidi(base::TrimSpace(item.Name));
  const double gib = static_cast<double>(item.Bandwidth) / static_cast<double>(1LL << 30);
  return i18n::FormatBidi(i18n::formatDecimal(2, gib) + " GiB");
}

std::string priceTextForLanguage(std::string_view price) {
  const std::string currency = i18n::Tr("ui.pricing.currency");
  if (!i18n::isRightToLeft()) return i18n::FormatBidi(base::Fmt(" %s %s ", price, currency));
  // Drawn left to right, the currency on the left of the number reads
  // "number, currency" from the right; the outer isolate keeps that order
  // even in a right-to-left paragraph.
  return "\u2066" + i18n::FormatBidi(base::Fmt(" %s %s ", currency, price)) + "\u2069";
}

}  // namespace korvane::pricing
