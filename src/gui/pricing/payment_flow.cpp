/*
 * Lets one payment request run at a time, decides whether one may start, and describes a failed
 * one twice: as a status for the user and as a line for the log. Both descriptions look for a
 * PaymentError in the error first and for an HTTPError only without one, so a new kind of failure
 * needs a branch in each.
 */
#include "gui/pricing/payment_flow.hpp"

#include "api/http_error.hpp"
#include "api/payment.hpp"
#include "base/format.hpp"

namespace korvane::pricing {

bool PaymentGate::TryStart() {
  std::lock_guard lock(mu_);
  // Test and set share one lock, so of two simultaneous calls only one gets true.
  if (active_) return false;
  active_ = true;
  return true;
}

// Clears the flag whoever set it, so a caller whose TryStart returned false must not call this.
void PaymentGate::Finish() {
  std::lock_guard lock(mu_);
  active_ = false;
}

bool PaymentGate::Started() const {
  std::lock_guard lock(mu_);
  return active_;
}

std::optional<std::string_view> paymentBlockedKey(bool planSelected, bool hasUsername, PaymentAction action) {
  if (planSelected && hasUsername && action != PaymentAction::None) return std::nullopt;
  // A missing plan is reported first, even when the user name is missing too.
  if (!planSelected) return "ui.pricing.payment.no_plan";
  if (hasUsername) return "ui.pricing.renew.unavailable";
  return "ui.pricing.payment.no_username";
}

StatusLine paymentHTTPErrorKey(int statusCode) {
  switch (statusCode) {
    case 400:
    case 401:
    case 403:
    case 404:
    case 422:
    case 500:
      // The code becomes part of the key: 404 gives "ui.pricing.payment.error.http.404" without an
      // argument, while 502 falls to the general key with "502" as argument. A code added to the
      // cases needs its own translation.
      return {base::Fmt("ui.pricing.payment.error.http.%d", statusCode), ""};
    default:
      return {"ui.pricing.payment.error.http", base::Fmt("%d", statusCode)};
  }
}

StatusLine paymentErrorKey(const base::Error& err) {
  if (const auto* p = err.As<api::PaymentError>()) {
    if (p->Kind == api::kPaymentHTTP) return paymentHTTPErrorKey(p->StatusCode);
    if (p->Kind == api::kPaymentNetwork) {
      const std::string& c = p->NetworkCategory;
      if (c == "dns") return {"ui.pricing.payment.error.dns", ""};
      if (c == "tls") return {"ui.pricing.payment.error.tls", ""};
      if (c == "timeout") return {"ui.pricing.payment.error.timeout", ""};
      // Shares the malformed text instead of the network one.
      if (c == "response_read") return {"ui.pricing.payment.error.malformed", ""};
      return {"ui.pricing.payment.error.network", ""};
    }
    if (p->Kind == api::kPaymentMalformed) return {"ui.pricing.payment.error.malformed", ""};
    return {"ui.pricing.payment.error", ""};
  }
  if (const auto* h = err.As<api::HTTPError>()) return paymentHTTPErrorKey(h->StatusCode);
  return {"ui.pricing.payment.error", ""};
}

std::string paymentFailureLogLine(const base::Error& err) {
  if (const auto* p = err.As<api::PaymentError>()) {
    if (p->Kind == api::kPaymentNetwork) {
      return base::Fmt("[payment] request failed kind=network category=%s", p->NetworkCategory);
    }
    if (p->Kind == api::kPaymentMalformed) {
      return base::Fmt("[payment] request failed kind=malformed_response message=%q", p->Message);
    }
    if (p->Kind == api::kPaymentHTTP) {
      // Leaves the message field out rather than logging it empty.
      if (p->Message.empty()) return base::Fmt("[payment] request failed kind=http status=%d", p->StatusCode);
      return base::Fmt("[payment] request failed kind=http status=%d message=%q", p->StatusCode, p->Message);
    }
    return base::Fmt("[payment] request failed kind=%s", p->Kind);
  }
  if (const auto* h = err.As<api::HTTPError>()) {
    return base::Fmt("[payment] request failed kind=http status=%d", h->StatusCode);
  }
  return "[payment] request failed kind=unknown";
}

}  // namespace korvane::pricing
