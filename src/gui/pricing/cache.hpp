// The plan list of the last successful pricing load, kept ten minutes so
// that reopening the page makes no request.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "api/records.hpp"
#include "base/context.hpp"

namespace korvane::pricing {

using Plans = std::vector<api::PricingItem>;

class PricingCache {
 public:
  using Now = std::function<base::Clock::time_point()>;
  static constexpr std::chrono::seconds kFreshFor{600};

  explicit PricingCache(Now now = base::Clock::now);

  // All methods: any thread.
  // The stored list (unfiltered) when it is non-empty and at most 600 s old.
  std::optional<Plans> Fresh() const;
  // The stored list when it is non-empty, whatever its age.
  std::optional<Plans> Any() const;
  // Replaces the list and stamps it now.
  void Store(Plans plans);

 private:
  Now now_;
  mutable std::shared_mutex mu_;
  Plans plans_;
  std::optional<base::Clock::time_point> storedAt_;
};

// How a pricing refresh begins. Opening the page (force false) with a fresh
// cache shows it and makes no request; otherwise the page shows the cached
// list with "ui.pricing.refreshing" (or, forced or without a list, an empty
// list with "ui.pricing.loading"), turns busy and requests.
struct RefreshStart {
  bool fetch = false;
  Plans plans;                 // for setItems now
  std::string_view statusKey;  // empty when not fetching (the idle status applies)
};
RefreshStart beginRefresh(const PricingCache& cache, bool force);

}  // namespace korvane::pricing
