/*
 * Checks which plans are offered and how a plan's title and price are written. The filter test
 * compares the IDs that remain, order included, while the text tests fix a language first because
 * the results depend on it.
 */
#include "gui/pricing/plans.hpp"

#include <gtest/gtest.h>

#include "support/i18n_language.hpp"

namespace korvane::pricing {
namespace {

using testsupport::LanguageScope;

api::PricingItem plan(std::string id, std::int64_t bandwidth, bool active, std::string name = "") {
  return {.ID = std::move(id),
          .Name = std::move(name),
          .Price = "250000",
          .Bandwidth = bandwidth,
          .Description = "",
          .IsActive = active};
}

TEST(FilterPlans, ListsActivePlansAndPlansWithoutBandwidthInOrder) {
  // Only "b" is dropped, being inactive with a positive bandwidth. "a" and "d" are inactive too,
  // but stay because their bandwidths, 0 and -1, are not above zero.
  const auto kept = filterPlans({plan("a", 0, false), plan("b", 10, false), plan("c", 10, true),
                                 plan("d", -1, false), plan("e", 0, true)});
  std::vector<std::string> ids;
  for (const auto& p : kept) ids.push_back(p.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d", "e"}));
}

TEST(PlanCardTitle, GiBWithAtMostTwoDecimalsOrTheTrimmedName) {
  LanguageScope en("en");
  // One GiB is 1073741824 bytes, so 1610612736 gives 1.5, and the third value, 357913941 after
  // integer division, gives 0.33. A bandwidth of 0 falls back to the name.
  const std::pair<api::PricingItem, std::string_view> cases[] = {
      {plan("", 53687091200, true), "50 GiB"},
      {plan("", 1610612736, true), "1.5 GiB"},
      {plan("", 1073741824 / 3, true), "0.33 GiB"},
      {plan("", 0, true, "  Unlimited monthly \n"), "Unlimited monthly"},
  };
  for (const auto& [item, want] : cases) EXPECT_EQ(planCardTitle(item), want) << item.Bandwidth;
}

TEST(PriceText, NumberFirstLeftToRightAndIsolatedForRightToLeft) {
  {
    // The inner block ends the English scope before the right-to-left languages are set.
    LanguageScope en("en");
    EXPECT_EQ(priceTextForLanguage("250000"), " 250000 Toman ");
  }
  for (std::string_view code : {"fa", "ar"}) {
    LanguageScope rtl(code);
    const std::string text = priceTextForLanguage("250000");
    // Drawn left to right: currency, then the isolated number; the whole
    // text is one left-to-right isolate.
    EXPECT_EQ(text,
              "\u2066 تومان \u2066"
              "250000\u2069 \u2069")
        << code;
  }
}

}  // namespace
}  // namespace korvane::pricing
