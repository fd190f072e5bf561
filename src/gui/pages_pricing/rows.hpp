// The plan rows of the subscription page.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"
#include "gui/pages_pricing/shapes.hpp"

namespace korvane::pricingpage {

using SelectHandler = std::function<void(const api::PricingItem&)>;

// One card per plan in order (the box that holds them keeps 2 pixels between
// neighbours), or a single centred "No plans found." for an empty list. Each
// card holds the title, the price chip on the trailing side and the
// description between a solid and a faint bar, mirrored for right-to-left
// languages. A row is selected when its id is non-empty, equals selectedID
// and the rows are not disabled; disabled rows are disabled cards. Tapping a
// card hands its plan to onSelect on a background task, as every card tap.
// UI thread. The widgets are made children of parent (none: unparented),
// to be shown with it: made where they will live, no row moves between
// parents.
std::vector<QWidget*> buildPricingRows(const std::vector<api::PricingItem>& items,
                                       const std::string& selectedID, bool disabled,
                                       const SelectHandler& onSelect, QWidget* parent = nullptr);

// The chip of a plan's price, its text priceTextForLanguage of price.
// font: PriceChip::FontFrom, resolved once for all rows. UI thread.
PriceChip buildPricingChip(std::string_view price, bool disabled, const QFont& font);

// Gives rows that buildPricingRows made for these same items, in the same
// language, the selection and disabled state it would build them with now:
// a new selection or renewal state needs no new widgets. UI thread.
void restylePricingRows(const std::vector<QWidget*>& rows, const std::vector<api::PricingItem>& items,
                        const std::string& selectedID, bool disabled);

}  // namespace korvane::pricingpage
