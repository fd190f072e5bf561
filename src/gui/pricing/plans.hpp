// The subscription page's plans: which are listed and how a row reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"

namespace korvane::pricing {

// The plans to list, in order: active ones, and any plan without a
// bandwidth (bandwidth 0 or less) whatever its flag.
std::vector<api::PricingItem> filterPlans(const std::vector<api::PricingItem>& items);

// "50 GiB", "1.5 GiB" (bandwidth / 2^30, at most two decimals), or the
// trimmed name of a plan without a bandwidth; isolated for right-to-left.
std::string planCardTitle(const api::PricingItem& item);

// The price chip's text with its blanks: " 250000 Toman "; in Persian and
// Arabic the currency comes first in drawing order and the whole text is a
// left-to-right isolate, so it reads "price, currency" from the right in a
// paragraph of either direction.
std::string priceTextForLanguage(std::string_view price);

}  // namespace korvane::pricing
