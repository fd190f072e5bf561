// The subscription page's state without its widgets: the listed plans and
// the selection, the status line, loading and error flags, the signed-in user
// name and what the user may do, and from these the page's view state and
// the visibility and enabling of its controls. Every method: any thread; no
// method calls out while holding the lock.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "api/records.hpp"
#include "gui/pricing/cache.hpp"

namespace korvane::pricing {

enum class PaymentAction : int { None = 0, Purchase = 1, Renew = 2 };

// Purchase without a profile; with one, Renew when RenewalEligible says so,
// else None (renewal not yet due).
PaymentAction paymentActionFor(const api::ProfileData* profile, std::chrono::system_clock::time_point now);

enum class ViewState : int { Ready = 0, Loading = 1, RenewalNotDue = 2, NoUser = 3, Error = 4 };

// A translation key (empty for no status) and its one "%s" argument.
struct StatusLine {
  std::string key;
  std::string arg;
  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// The status text in the current language, isolated for right-to-left;
// empty for an empty key.
std::string renderStatus(const StatusLine& status);

struct PageControls {
  std::string_view actionTextKey;  // "ui.pricing.purchase" or "ui.pricing.renew"
  bool actionVisible = false;
  bool actionEnabled = false;
  bool retryVisible = false;
  bool retryEnabled = false;
  bool subtitleVisible = false;
  bool noticeVisible = false;
  bool plansCardVisible = false;
  bool rowsDisabled = false;  // renewal not due: rows shown but not selectable
  friend bool operator==(const PageControls&, const PageControls&) = default;
};

class PageModel {
 public:
  // Keeps filterPlans of plans; a selection no longer listed is cleared.
  // Returns the selected id afterwards (rebuild the rows with it).
  std::string SetItems(const Plans& plans);
  // Ignored (false) for an empty id or while the action is None. Otherwise
  // selects it and clears the status, or sets "ui.pricing.payment.no_username"
  // without a user name.
  bool SelectPlan(std::string_view id);
  // True when the rows must be rebuilt: the action changed between None and
  // another value, which enables or disables them.
  bool SetContext(std::string_view username, PaymentAction action);
  void SetStatus(StatusLine status);
  void SetBusy(bool loading);
  void SetPricingError(bool failed);
  // Without a user name "ui.pricing.payment.no_username"; with a possible
  // action and no plan listed "ui.pricing.empty"; else no status.
  void SetIdleStatus();

  ViewState State() const;
  PageControls Controls(bool paymentInFlight) const;
  StatusLine Status() const;
  Plans Items() const;
  std::string SelectedPlanID() const;
  std::optional<api::PricingItem> SelectedPlan() const;
  PaymentAction Action() const;
  std::string Username() const;  // trimmed

 private:
  ViewState stateLocked() const;

  mutable std::mutex mu_;
  Plans items_;
  std::string selectedPlanID_;
  StatusLine status_;
  bool loading_ = false;
  bool pricingErr_ = false;
  std::string username_;
  PaymentAction action_ = PaymentAction::None;
};

}  // namespace korvane::pricing
