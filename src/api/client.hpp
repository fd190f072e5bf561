// The account backend's client: sign-in, sign-up, profile and plans.
#pragma once

#include <string>
#include <string_view>

#include "api/records.hpp"
#include "api/transport.hpp"
#include "base/context.hpp"
#include "base/error.hpp"

namespace korvane::api {

// Make a fresh Client for each piece of work. Its methods may be called from
// any thread; each request obeys the context and the HTTP client's limit.
struct Client {
  std::string BaseURL;  // scheme and host, no trailing slash
  api::HTTPClient HTTPClient = DefaultHTTPClient();

  // POST /api/v1/user/login; exactly 200 is success.
  base::Result<LoginResponse> Login(const base::Context& ctx, std::string_view username,
                                    std::string_view password) const;
  // POST /api/v1/user/signup; 200-299 is success.
  base::Result<SignupResponse> Signup(const base::Context& ctx, std::string_view username,
                                      std::string_view password) const;
  // GET /api/v1/profile with the bearer token.
  base::Result<ProfileResponse> GetProfile(const base::Context& ctx, std::string_view token) const;
  // GET /api/v1/pricing.
  base::Result<PricingResponse> GetPricing(const base::Context& ctx) const;

  // Sends the request and reads its body; a status outside [minOK, maxOK]
  // is an HTTPError. Shared by the requests of this package.
  base::Result<std::string> exchange(const base::Context& ctx, Request request, int minOK, int maxOK) const;
};

}  // namespace korvane::api
