// The payment button's rules: one request at a time, when a request may
// start, and what the user and the log are told about a failure.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "gui/pricing/page_model.hpp"

namespace korvane::pricing {

// Single flight: the button's handler calls TryStart; only the step that
// ends the request calls Finish. Any thread.
class PaymentGate {
 public:
  // False (and nothing changes) while a request is in flight.
  bool TryStart();
  void Finish();
  bool Started() const;

 private:
  mutable std::mutex mu_;
  bool active_ = false;
};

// The status that stops a payment before any request: "ui.pricing.payment.no_plan"
// without a selected plan, "ui.pricing.renew.unavailable" with a user name
// but no action, "ui.pricing.payment.no_username" otherwise; none when the
// request may go.
std::optional<std::string_view> paymentBlockedKey(bool planSelected, bool hasUsername, PaymentAction action);

// 400, 401, 403, 404, 422 and 500 have their own texts; any other code is
// "ui.pricing.payment.error.http" with the code as its argument.
StatusLine paymentHTTPErrorKey(int statusCode);

// The status for a failed payment request, from the PaymentError (kind and
// network category) or HTTPError in its chain.
StatusLine paymentErrorKey(const base::Error& err);

// "[payment] request failed kind=..." for the log: kind, status, network
// category and the already cleaned backend message, never the link.
std::string paymentFailureLogLine(const base::Error& err);

}  // namespace korvane::pricing
