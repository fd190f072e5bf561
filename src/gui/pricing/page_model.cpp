/*
 * Derives one view state and the control settings from the user name, the action, the loading and
 * error flags and the listed plans. Each public method takes the mutex once, and getters return
 * copies, so nothing handed out changes under the caller. SetItems, SetContext and the two flag
 * setters leave the status line alone; SetIdleStatus reads the list, name and action, so it
 * belongs after them.
 */
#include "gui/pricing/page_model.hpp"

#include <algorithm>

#include "api/payment.hpp"
#include "base/text.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/pricing/plans.hpp"

namespace korvane::pricing {

PaymentAction paymentActionFor(const api::ProfileData* profile, std::chrono::system_clock::time_point now) {
  if (!profile) return PaymentAction::Purchase;
  return api::RenewalEligible(profile, now) ? PaymentAction::Renew : PaymentAction::None;
}

std::string renderStatus(const StatusLine& status) {
  if (status.key.empty()) return {};
  const std::string text = i18n::Tr(status.key);
  if (status.arg.empty()) return i18n::FormatBidi(text);
  return i18n::FormatBidiArgs(text, status.arg);
}

std::string PageModel::SetItems(const Plans& plans) {
  // Filtering works on the caller's list, so it is done before taking the lock.
  Plans kept = filterPlans(plans);
  std::lock_guard lock(mu_);
  items_ = std::move(kept);
  if (!selectedPlanID_.empty() &&
      std::none_of(items_.begin(), items_.end(), [&](const auto& p) { return p.ID == selectedPlanID_; })) {
    // A stale id would otherwise keep the action enabled for a plan that is no longer shown.
    selectedPlanID_.clear();
  }
  return selectedPlanID_;
}

bool PageModel::SelectPlan(std::string_view id) {
  std::lock_guard lock(mu_);
  if (id.empty() || action_ == PaymentAction::None) return false;
  selectedPlanID_ = id;
  status_ = username_.empty() ? StatusLine{"ui.pricing.payment.no_username", ""} : StatusLine{};
  return true;
}

bool PageModel::SetContext(std::string_view username, PaymentAction action) {
  std::lock_guard lock(mu_);
  // Compared before action_ is overwritten. Purchase to Renew gives false, since rows are
  // selectable under both; Renew to None gives true.
  const bool rowsChange = (action_ == PaymentAction::None) != (action == PaymentAction::None);
  // After trimming, a name of blanks counts as no user in every empty() test here.
  username_ = base::TrimSpace(username);
  action_ = action;
  return rowsChange;
}

void PageModel::SetStatus(StatusLine status) {
  std::lock_guard lock(mu_);
  status_ = std::move(status);
}

void PageModel::SetBusy(bool loading) {
  std::lock_guard lock(mu_);
  loading_ = loading;
}

void PageModel::SetPricingError(bool failed) {
  std::lock_guard lock(mu_);
  pricingErr_ = failed;
}

void PageModel::SetIdleStatus() {
  std::lock_guard lock(mu_);
  if (username_.empty()) {
    status_ = {"ui.pricing.payment.no_username", ""};
  } else if (action_ == PaymentAction::None || !items_.empty()) {
    // While the action is None an empty list is not reported either.
    status_ = {};
  } else {
    status_ = {"ui.pricing.empty", ""};
  }
}

// Call with mu_ held: the mutex is not recursive, so Controls can't use State() instead. The order
// of the tests is the priority: with pricingErr_ and loading_ both set the result is Error, and
// Controls then shows the retry button but disables it.
ViewState PageModel::stateLocked() const {
  if (username_.empty()) return ViewState::NoUser;
  if (pricingErr_) return ViewState::Error;
  if (loading_) return ViewState::Loading;
  if (action_ != PaymentAction::None) return ViewState::Ready;
  return ViewState::RenewalNotDue;
}

ViewState PageModel::State() const {
  std::lock_guard lock(mu_);
  return stateLocked();
}

PageControls PageModel::Controls(bool paymentInFlight) const {
  std::lock_guard lock(mu_);
  const ViewState s = stateLocked();
  const bool listing = s == ViewState::Ready || s == ViewState::RenewalNotDue;
  PageControls c;
  // None also takes the renew text, because paymentActionFor gives None only for an existing
  // profile.
  c.actionTextKey = action_ == PaymentAction::Purchase ? "ui.pricing.purchase" : "ui.pricing.renew";
  c.actionVisible = listing;
  // Loading and error are not tested here; in those states actionVisible is already false.
  c.actionEnabled = action_ != PaymentAction::None && !username_.empty() && !selectedPlanID_.empty() &&
                    !items_.empty() && !paymentInFlight;
  c.retryVisible = s == ViewState::Error;
  c.retryEnabled = !loading_ && !paymentInFlight;
  c.subtitleVisible = s == ViewState::Ready || s == ViewState::Loading;
  c.noticeVisible = s == ViewState::RenewalNotDue;
  c.plansCardVisible = listing;
  c.rowsDisabled = action_ == PaymentAction::None;
  return c;
}

StatusLine PageModel::Status() const {
  std::lock_guard lock(mu_);
  return status_;
}

Plans PageModel::Items() const {
  std::lock_guard lock(mu_);
  return items_;
}

std::string PageModel::SelectedPlanID() const {
  std::lock_guard lock(mu_);
  return selectedPlanID_;
}

// Looks the selected id up in the current list on each call, so the plan returned carries the data
// of the latest SetItems.
std::optional<api::PricingItem> PageModel::SelectedPlan() const {
  std::lock_guard lock(mu_);
  for (const auto& p : items_) {
    if (p.ID == selectedPlanID_) return p;
  }
  return std::nullopt;
}

PaymentAction PageModel::Action() const {
  std::lock_guard lock(mu_);
  return action_;
}

std::string PageModel::Username() const {
  std::lock_guard lock(mu_);
  return username_;
}

}  // namespace korvane::pricing
