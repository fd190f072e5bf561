/*
 * Creates a payment at the backend, sorts failures into kinds, and judges payment links and
 * renewal. CreatePaymentWithToken checks its input, sends, reads the body, checks the status,
 * decodes and looks for a link, in that order; a failure after the input check leaves through
 * paymentFailure with a PaymentError. The link is tested there only for presence, and
 * ValidatePaymentURL is a separate step for the caller. RenewalEligible depends only on the
 * profile and the time passed in.
 */
#include "api/payment.hpp"


#include "api/body.hpp"
#include "api/http_error.hpp"
#include "base/format.hpp"
#include "base/json.hpp"
#include "base/text.hpp"

namespace korvane::api {
namespace {

std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

// The error carries the PaymentError as its detail and keeps Err in its
// chain, so callers find both the kind and, say, the HTTPError below it.
base::Error paymentFailure(PaymentError pe) {
  // Text and Err are copied out first because pe is moved into the detail below.
  std::string text = pe.Text();
  std::optional<base::Error> cause = pe.Err;
  if (!cause) return base::Error::WithDetail(std::move(text), std::move(pe));
  return base::Error::WithDetail(std::move(text), std::move(pe), *cause);
}

// Does not check that a link was found; the caller tests Link() afterwards.
base::Result<CreatePaymentResponse> decodePayment(const std::string& body) {
  CreatePaymentResponse out;
  auto st = base::DecodeJson(body, [&](base::JsonReader& r, const base::Json& root) {
    r.Object(root, "", [&](const base::Json& o) {
      r.Text(o, "order_id", out.OrderID);
      r.Text(o, "payment_link", out.PaymentLink);
      r.Member(o, "data", [&](const base::Json& d) { r.Text(d, "payment_link", out.Data.PaymentLink); });
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

}  // namespace

std::string CreatePaymentResponse::Link() const {
  std::string top = trimmed(PaymentLink);
  // A top-level link of blanks counts as absent and gives way to the one in Data.
  return top.empty() ? trimmed(Data.PaymentLink) : top;
}

base::Result<CreatePaymentResponse> CreatePaymentWithToken(const Client& client, const base::Context& ctx,
                                                           std::string_view token, std::string_view planID,
                                                           std::string_view username) {
  std::string plan = trimmed(planID);
  std::string user = trimmed(username);
  // Nothing is sent, and this error does not go through paymentFailure, so callers test for it
  // separately from the classified kinds.
  if (plan.empty() || user.empty()) return base::Fail(ErrInvalidPaymentRequest());

  // Encoding cannot fail: bytes that are not UTF-8 are written as U+FFFD.
  std::string payload = "{\"planId\":";
  base::AppendJsonString(payload, plan);
  payload += ",\"username\":";
  base::AppendJsonString(payload, user);
  payload += "}";

  Request req{"POST",
              client.BaseURL + "/api/v1/create-payment",
              {{"Content-Type", "application/json"}},
              std::move(payload)};
  // With a blank token the request still goes out, just without an Authorization header.
  if (std::string bearer = trimmed(token); !bearer.empty())
    req.Header.emplace_back("Authorization", "Bearer " + bearer);

  // The steps of Client::exchange are done one by one here, so that each stage can report its own
  // failure kind.
  auto response = Do(ctx, client.HTTPClient, req);
  if (const TransportError* t = response ? nullptr : response.error().As<TransportError>();
      t != nullptr && t->Kind == http::Failure::Request) {
    // The address itself is unusable: nothing was sent.
    return base::Fail(
        paymentFailure({std::string(kPaymentRequest), 0, "", "could not build request", response.error()}));
  }
  if (!response) {
    return base::Fail(paymentFailure({std::string(kPaymentNetwork), 0,
                                      classifyPaymentNetworkError(response.error()), "", response.error()}));
  }
  auto body = readResponseBody(&*response);
  if (!body) {
    return base::Fail(paymentFailure({std::string(kPaymentNetwork), 0, "response_read", "", body.error()}));
  }
  // Message holds the sanitised text, while the HTTPError in the chain holds the body as received.
  if (response->StatusCode < 200 || response->StatusCode > 299) {
    return base::Fail(
        paymentFailure({std::string(kPaymentHTTP), response->StatusCode, "",
                        sanitizeBackendMessage(*body, user), MakeHTTPError(response->StatusCode, *body)}));
  }
  auto decoded = decodePayment(*body);
  if (!decoded) {
    return base::Fail(paymentFailure(
        {std::string(kPaymentMalformed), 0, "", "response JSON could not be decoded", decoded.error()}));
  }
  if (decoded->Link().empty()) {
    return base::Fail(paymentFailure(
        {std::string(kPaymentMalformed), 0, "", "payment link missing", ErrPaymentLinkMissing()}));
  }
  return decoded;
}

namespace {

// a - b <= limit, for any values the backend sends: the difference is taken
// in 128 bits, where no two 64-bit values overflow.
bool differenceAtMost(std::int64_t a, std::int64_t b, std::int64_t limit) {
  return static_cast<__int128>(a) - static_cast<__int128>(b) <= limit;
}

}  // namespace

bool RenewalEligible(const ProfileData* profile, std::chrono::system_clock::time_point now) {
  if (profile == nullptr) return true;
  // With both zero there is neither a quota nor a date to test, so renewal is refused.
  if (profile->TotalGB == 0 && profile->ExpiryTime == 0) return false;
  constexpr std::int64_t kLowTraffic = 5LL * 1024 * 1024 * 1024;
  constexpr std::int64_t kSoon = 3LL * 24 * 3600 * 1000;
  // Both figures are compared in bytes, whatever the name says: a quota of 10 GiB with a
  // Traffic.Total of 6 GiB leaves 4 GiB, under the limit of 5, so low is true. A zero quota is
  // never low.
  bool low = profile->TotalGB >= 1 && differenceAtMost(profile->TotalGB, profile->Traffic.Total, kLowTraffic);
  // A negative expiry allows renewal whatever the traffic; a zero one leaves the decision to low
  // alone.
  if (profile->ExpiryTime < 0) return true;
  if (profile->ExpiryTime == 0) return low;
  std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Times are in milliseconds: an expiry two days ahead differs by 172800000, within the 259200000
  // of kSoon, while four days is 345600000 and needs low. A past expiry gives a negative
  // difference and passes.
  return differenceAtMost(profile->ExpiryTime, nowMs, kSoon) || low;
}

base::Result<urlparse::URL> ValidatePaymentURL(std::string_view text) {
  // Each refusal starts with ErrInvalidPaymentURL, so callers can recognise it whatever the
  // reason.
  auto invalid = [](std::string_view reason) {
    return base::Fail(base::Errorf("%w: %s", ErrInvalidPaymentURL(), reason));
  };
  std::string raw = trimmed(text);
  if (raw.empty()) return invalid("empty URL");
  // The bytes are read as unsigned because in a signed char those of non-ASCII text would be
  // negative and count as control characters.
  for (unsigned char c : raw) {
    if (c < 32 || c == 127) return invalid("control characters");
  }
  auto url = urlparse::parseURL(raw);
  if (!url) return base::Fail(base::Errorf("%w: %v", ErrInvalidPaymentURL(), url.error().Message()));
  if (base::ToLowerASCII(url->Scheme) != "https") return invalid("unsupported scheme");
  if (url->Hostname().empty()) return invalid("missing host");
  if (url->User) return invalid("embedded credentials");
  if (!url->Opaque.empty()) return invalid("opaque URL");
  return url;
}

}  // namespace korvane::api
