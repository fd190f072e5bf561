// The plan rows of the subscription page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "api/records.hpp"

class QWidget;

namespace korvane::custom {
class CardButton;
}

namespace korvane::pricingpage {

using SelectHandler = std::function<void(const api::PricingItem&)>;

// One card per plan in order, with a 2-pixel spacer between neighbours, or a
// single centred "No plans found." for an empty list. A row is selected when
// its id is non-empty, equals selectedID and the rows are not disabled;
// disabled rows are disabled cards. Tapping a card hands its plan to onSelect
// (on a background task, as every card tap). Mirrored for right-to-left
// languages. UI thread; the widgets are unparented.
std::vector<QWidget*> buildPricingRows(const std::vector<api::PricingItem>& items,
                                       const std::string& selectedID, bool disabled,
                                       const SelectHandler& onSelect);

// One plan's card: the title, the price chip on the trailing side and the
// description between a solid and a faint bar.
custom::CardButton* buildPricingRow(const api::PricingItem& item, bool selected, bool disabled,
                                    const SelectHandler& onSelect);

}  // namespace korvane::pricingpage
