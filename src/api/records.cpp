#include "api/records.hpp"

#include "base/json.hpp"

namespace korvane::api {

std::string EncodeLoginRequest(const LoginRequest& request) {
  std::string out = "{\"username\":";
  base::AppendJsonString(out, request.Username);
  out += ",\"password\":";
  base::AppendJsonString(out, request.Password);
  return out + "}";
}

base::Result<LoginResponse> DecodeLoginResponse(const std::string& body) {
  LoginResponse out;
  auto st = base::DecodeJson(body, [&](base::JsonReader& r, const base::Json& root) {
    r.Object(root, "", [&](const base::Json& o) {
      r.Flag(o, "success", out.Success);
      r.Text(o, "message", out.Message);
      r.Member(o, "data", [&](const base::Json& d) {
        r.Text(d, "username", out.Data.Username);
        r.Text(d, "token", out.Data.Token);
      });
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

namespace {

void readProfile(base::JsonReader& r, const base::Json& p, ProfileData& out) {
  r.Int(p, "totalGB", out.TotalGB);
  r.Int(p, "expiryTime", out.ExpiryTime);
  r.Flag(p, "enable", out.Enable);
  r.Member(p, "traffic", [&](const base::Json& t) {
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
  auto st = base::DecodeJson(body, [&](base::JsonReader& r, const base::Json& root) {
    r.Object(root, "", [&](const base::Json& o) {
      r.Member(o, "data", [&](const base::Json& d) {
        r.Member(d, "profile", [&](const base::Json& p) { readProfile(r, p, out.Data.Profile); });
        r.Texts(d, "links", out.Data.Links);
      });
    });
  });
  if (!st) return base::Fail(st.error());
  return out;
}

base::Result<PricingResponse> DecodePricingResponse(const std::string& body) {
  PricingResponse out;
  auto st = base::DecodeJson(body, [&](base::JsonReader& r, const base::Json& root) {
    r.Object(root, "", [&](const base::Json& o) {
      r.Members(o, "data", [&](const base::Json& item) {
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
