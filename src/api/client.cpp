/*
 * Talks to the account backend through exchange, which sends one request and returns its body
 * text. The public methods build the request and decode that text into a record; Login and Signup
 * share tokenRequest, which also insists on a token. Errors from transport, body reading and
 * status are passed on as they are, while decoding errors gain a prefix.
 */
#include "api/client.hpp"

#include "api/body.hpp"
#include "api/http_error.hpp"
#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::api {
namespace {

template <class T>
base::Result<T> decoded(base::Result<T> r) {
  if (!r) return base::Fail(base::Errorf("decode error: %w", r.error()));
  return r;
}

}  // namespace

base::Result<std::string> Client::exchange(const base::Context& ctx, Request request, int minOK,
                                           int maxOK) const {
  // request is this method's own copy; callers pass only the path, since BaseURL is put in front
  // here.
  request.URL = BaseURL + request.URL;
  auto response = Do(ctx, HTTPClient, request);
  if (!response) return base::Fail(response.error());
  // The body is read before the status is judged so that MakeHTTPError can quote it; if reading
  // fails, that error is returned and the status is not reported.
  auto body = readResponseBody(&*response);
  if (!body) return base::Fail(body.error());
  if (response->StatusCode < minOK || response->StatusCode > maxOK) {
    return base::Fail(MakeHTTPError(response->StatusCode, std::move(*body)));
  }
  return body;
}

namespace {

// Sign-in and sign-up differ only in path, accepted statuses and wording.
base::Result<LoginResponse> tokenRequest(const Client& c, const base::Context& ctx, const char* path,
                                         int maxOK, const char* failure, std::string_view username,
                                         std::string_view password) {
  // The user name is lower-cased, but the password is sent exactly as given.
  Request req{"POST",
              path,
              {{"Content-Type", "application/json"}},
              EncodeLoginRequest({base::ToLowerASCII(username), std::string(password)})};
  // With maxOK 200 a 201 reply is an HTTPError for Login, while Signup's 299 lets it through.
  auto body = c.exchange(ctx, std::move(req), 200, maxOK);
  if (!body) return base::Fail(body.error());
  auto resp = decoded(DecodeLoginResponse(*body));
  if (!resp) return resp;
  // A good status is not enough: a reply without a token fails, quoting Message when there is one,
  // so failure must hold one %s.
  if (!resp->Data.Token.empty()) return resp;
  return base::Fail(base::Fmt(failure, resp->Message.empty() ? std::string("empty token") : resp->Message));
}

}  // namespace

base::Result<LoginResponse> Client::Login(const base::Context& ctx, std::string_view username,
                                          std::string_view password) const {
  return tokenRequest(*this, ctx, "/api/v1/user/login", 200, "login failed: %s", username, password);
}

base::Result<SignupResponse> Client::Signup(const base::Context& ctx, std::string_view username,
                                            std::string_view password) const {
  return tokenRequest(*this, ctx, "/api/v1/user/signup", 299, "signup failed: %s", username, password);
}

base::Result<ProfileResponse> Client::GetProfile(const base::Context& ctx, std::string_view token) const {
  Request req{"GET",
              "/api/v1/profile",
              {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + std::string(token)}},
              ""};
  auto body = exchange(ctx, std::move(req), 200, 299);
  if (!body) return base::Fail(body.error());
  return decoded(DecodeProfileResponse(*body));
}

base::Result<PricingResponse> Client::GetPricing(const base::Context& ctx) const {
  auto body = exchange(ctx, Request{"GET", "/api/v1/pricing", {}, ""}, 200, 299);
  if (!body) return base::Fail(body.error());
  return decoded(DecodePricingResponse(*body));
}

}  // namespace korvane::api
