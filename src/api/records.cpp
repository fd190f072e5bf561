#include "api/records.hpp"

#include "api/json_decode.hpp"
#include "api/json_string.hpp"

namespace korvane::api {

std::string EncodeLoginRequest(const LoginRequest& request) {
  std::string out = "{\"username\":";
  AppendJsonString(out, request.Username);
  out += ",\"password\":";
  AppendJsonString(out, request.Password);
  return out + "}";
}

base::Result<LoginResponse> DecodeLoginResponse(const std::string& body) {
  LoginResponse out;
  auto st = DecodeJson(body, [&](JsonReader& r, const Json& root) {
    r.Object(root, "", [&](const Json& o) {
      r.Flag(o, "success", out.Success);
      r.Text(o, "message", out.Message);
      r.Member(o, "data", [&](const Json& d) {
        r.Text(d, "username", out.Data.Username);
        r.Text(d, "token", out.Data.Token);
      });
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

namespace {

void readProfile(JsonReader& r, const Json& p, ProfileData& out) {
  r.Int(p, "totalGB", out.TotalGB);
  r.Int(p, "expiryTime", out.ExpiryTime);
  r.Flag(p, "enable", out.Enable);
  r.Member(p, "traffic", [&](const Json& t) {
    r.Int(t, "up", out.Traffic.Up);
    r.Int(t, "down", out.Traffic.Down);
    r.Int(t, "total", out.Traffic.Total);
  });
  r.Text(p, "email", out.Email);
  r.Text(p, "subId", out.SubID);
}

}  // namespace

base::Result<ProfileResponse> DecodeProfileResponse(const std::string& body) {
  ProfileResponse out;
  auto st = DecodeJson(body, [&](JsonReader& r, const Json& root) {
    r.Object(root, "", [&](const Json& o) {
      r.Member(o, "data", [&](const Json& d) {
        r.Member(d, "profile", [&](const Json& p) { readProfile(r, p, out.Data.Profile); });
        r.Texts(d, "links", out.Data.Links);
      });
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

base::Result<PricingResponse> DecodePricingResponse(const std::string& body) {
  PricingResponse out;
  auto st = DecodeJson(body, [&](JsonReader& r, const Json& root) {
    r.Object(root, "", [&](const Json& o) {
      r.Members(o, "data", [&](const Json& item) {
        PricingItem p;
        r.Text(item, "id", p.ID);
        r.Text(item, "name", p.Name);
        r.Text(item, "price", p.Price);
        r.Int(item, "bandwidth", p.Bandwidth);
        r.Text(item, "description", p.Description);
        r.Flag(item, "is_active", p.IsActive);
        out.Data.push_back(std::move(p));
      });
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

}  // namespace korvane::api
