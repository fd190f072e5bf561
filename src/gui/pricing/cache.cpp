/*
 * Keeps one plan list and its time under a shared mutex and hands out copies, so readers don't
 * block each other; beginRefresh only reads it and leaves storing to its caller.
 */
#include "gui/pricing/cache.hpp"

#include <mutex>

namespace korvane::pricing {

PricingCache::PricingCache(Now now) : now_(std::move(now)) {}

std::optional<Plans> PricingCache::Fresh() const {
  const auto now = now_();
  std::shared_lock lock(mu_);
  // A list aged exactly 600 s is still fresh.
  if (plans_.empty() || !storedAt_ || now - *storedAt_ > kFreshFor) return std::nullopt;
  return plans_;
}

std::optional<Plans> PricingCache::Any() const {
  std::shared_lock lock(mu_);
  if (plans_.empty()) return std::nullopt;
  return plans_;
}

void PricingCache::Store(Plans plans) {
  const auto now = now_();
  std::unique_lock lock(mu_);
  plans_ = std::move(plans);
  storedAt_ = now;
}

RefreshStart beginRefresh(const PricingCache& cache, bool force) {
  // Retry (forced) always starts from an empty list.
  if (!force) {
    if (auto fresh = cache.Fresh()) return {false, std::move(*fresh), {}};
    // Reached with a stale list, which is shown while the new one loads.
    if (auto any = cache.Any()) return {true, std::move(*any), "ui.pricing.refreshing"};
  }
  return {true, {}, "ui.pricing.loading"};
}

}  // namespace korvane::pricing
