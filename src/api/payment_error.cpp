#include "api/payment.hpp"

#include <curl/curl.h>
#include <cerrno>

#include "api/transport.hpp"
#include "base/format.hpp"

namespace korvane::api {

std::string PaymentError::Text() const {
  auto with = [](std::string head, const std::string& tail) {
    return tail.empty() ? head : head + ": " + tail;
  };
  if (Kind == kPaymentNetwork) return with("payment network error", NetworkCategory);
  if (Kind == kPaymentHTTP) {
    return Message.empty() ? base::Fmt("payment http %d", StatusCode)
                           : base::Fmt("payment http %d: %s", StatusCode, Message);
  }
  if (Kind == kPaymentMalformed) return with("payment response error", Message);
  return with("payment request error", Message);
}

std::string PaymentErrorText(const PaymentError* e) { return e ? e->Text() : "payment request failed"; }

const base::Error& ErrInvalidPaymentRequest() {
  static const base::Error e("payment request is invalid");
  return e;
}
const base::Error& ErrPaymentLinkMissing() {
  static const base::Error e("payment link is missing from the response");
  return e;
}
const base::Error& ErrInvalidPaymentURL() {
  static const base::Error e("invalid payment URL");
  return e;
}

std::string classifyPaymentNetworkError(const base::Error& err) {
  if (err.Is(base::ErrDeadlineExceeded())) return "timeout";
  if (err.Is(base::ErrCanceled())) return "canceled";
  const TransportError* t = err.As<TransportError>();
  if (t == nullptr) return "network";
  if (t->Kind == http::Failure::Closed) return "connection_closed";
  switch (t->OSErrno) {
    case ECONNREFUSED:
      return "connection_refused";
    case ECONNRESET:
      return "connection_reset";
    case EHOSTUNREACH:
      return "host_unreachable";
    case ENETUNREACH:
      return "network_unreachable";
    default:
      break;
  }
  switch (static_cast<CURLcode>(t->CurlCode)) {
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return "connection_closed";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "dns";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return "tls";
    case CURLE_OPERATION_TIMEDOUT:
      return "timeout";
    default:
      return "network";
  }
}

}  // namespace korvane::api
