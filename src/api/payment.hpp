// Payment requests: creating a payment for a plan, the classified failures,
// the check of the returned link and the renewal rule.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "api/client.hpp"
#include "api/records.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "urlparse/url.hpp"

namespace korvane::api {

struct CreatePaymentRequest {
  std::string PlanID;
  std::string Username;
};

struct CreatePaymentData {
  std::string PaymentLink;
};

struct CreatePaymentResponse {
  std::string OrderID;
  std::string PaymentLink;
  CreatePaymentData Data;

  // The top-level link trimmed, else the trimmed "data" link.
  std::string Link() const;
};

// "request", "network", "http" or "malformed_response".
using PaymentFailureKind = std::string;
inline constexpr std::string_view kPaymentRequest = "request";
inline constexpr std::string_view kPaymentNetwork = "network";
inline constexpr std::string_view kPaymentHTTP = "http";
inline constexpr std::string_view kPaymentMalformed = "malformed_response";

// A classified payment failure; find it with Error::As<PaymentError>(). The
// underlying error stays reachable in the returned error's chain too.
struct PaymentError {
  PaymentFailureKind Kind;
  int StatusCode = 0;
  std::string NetworkCategory;
  std::string Message;
  std::optional<base::Error> Err;

  std::string Text() const;
};

// The message of a payment failure; "payment request failed" without one.
std::string PaymentErrorText(const PaymentError* e);

// "payment request is invalid"
const base::Error& ErrInvalidPaymentRequest();
// "payment link is missing from the response"
const base::Error& ErrPaymentLinkMissing();
// "invalid payment URL"
const base::Error& ErrInvalidPaymentURL();

// POST /api/v1/create-payment. Any thread.
base::Result<CreatePaymentResponse> CreatePaymentWithToken(const Client& client, const base::Context& ctx,
                                                           std::string_view token, std::string_view planID,
                                                           std::string_view username);

// The category of a transport error: "timeout", "canceled",
// "connection_refused", ..., "network".
std::string classifyPaymentNetworkError(const base::Error& err);

// A backend message safe to show and log: no user name, links, e-mail
// addresses or tokens, single-spaced, at most 300 characters plus "...".
std::string sanitizeBackendMessage(std::string_view body, std::string_view username);

// The link as a URL when it is an https URL with a host and no credentials.
base::Result<urlparse::URL> ValidatePaymentURL(std::string_view text);

// Whether the subscription may be renewed now; a null profile may.
bool RenewalEligible(const ProfileData* profile, std::chrono::system_clock::time_point now);

}  // namespace korvane::api
