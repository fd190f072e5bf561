#include "devservice/seed.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

#include "base/format.hpp"

namespace korvane::devservice {
namespace {

using nlohmann::json;

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Account parseAccount(const json& j) {
  Account a;
  a.Username = j.value("username", "");
  a.Password = j.value("password", "");
  a.Token = j.value("token", "");
  a.Email = j.value("email", "");
  a.SubID = j.value("subId", "");
  a.TotalBytes =
      j.contains("totalGiB") ? j.at("totalGiB").get<std::int64_t>() * kGiB : j.value("totalGB", 0LL);
  if (j.contains("expiresInDays")) {
    a.ExpiryMs = nowMs() + j.at("expiresInDays").get<std::int64_t>() * 86400000LL;
  } else {
    a.ExpiryMs = j.value("expiryTime", 0LL);
  }
  a.UpBytes = j.contains("upGiB") ? j.at("upGiB").get<std::int64_t>() * kGiB : j.value("up", 0LL);
  a.DownBytes = j.contains("downGiB") ? j.at("downGiB").get<std::int64_t>() * kGiB : j.value("down", 0LL);
  a.Links = j.value("links", std::vector<std::string>{});
  return a;
}

constexpr const char* kDefaultSeed = R"({
  "accounts": [
    {"username": "demo", "password": "demopass2026", "email": "demo@korvane.test", "subId": "sub-demo",
     "totalGiB": 50, "upGiB": 3, "downGiB": 9, "expiresInDays": 20,
     "links": [
       "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:10443?type=tcp&security=none#Demo%20Frankfurt",
       "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:10444?type=ws&path=%2Fws#Demo+Amsterdam"
     ]}
  ],
  "signup": {"totalGiB": 10, "expiresInDays": 30, "links": [
    "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:10443?type=tcp&security=none#Trial"
  ]},
  "plans": [
    {"id": "basic-30", "name": "Basic", "price": "250000", "bandwidth": 53687091200,
     "description": "50 GiB for 30 days", "is_active": true},
    {"id": "pro-30", "name": "Pro", "price": "890000", "bandwidth": 214748364800,
     "description": "200 GiB for 30 days", "is_active": true}
  ],
  "monitors": [
    {"name": "Frankfurt", "status": 1, "responseMs": 42.5},
    {"name": "Amsterdam", "status": 2, "responseMs": 0}
  ]
})";

}  // namespace

base::Result<Seed> ParseSeed(const std::string& text) {
  try {
    json j = json::parse(text);
    Seed seed;
    for (const auto& a : j.value("accounts", json::array())) seed.Accounts.push_back(parseAccount(a));
    if (j.contains("signup")) seed.SignupTemplate = parseAccount(j.at("signup"));
    for (const auto& p : j.value("plans", json::array())) {
      seed.Plans.push_back(Plan{p.value("id", ""), p.value("name", ""), p.value("price", ""),
                                p.value("description", ""), p.value("bandwidth", 0LL),
                                p.value("is_active", true)});
    }
    for (const auto& m : j.value("monitors", json::array())) {
      seed.Monitors.push_back(Monitor{m.value("name", ""), m.value("status", 1), m.value("responseMs", 0.0)});
    }
    return seed;
  } catch (const json::exception& e) {
    return base::Fail(base::Fmt("parse seed: %s", e.what()));
  }
}

base::Result<Seed> LoadSeed(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return base::Fail(base::Fmt("open seed %s failed", file.string()));
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseSeed(ss.str());
}

Seed DefaultSeed() { return *ParseSeed(kDefaultSeed); }

}  // namespace korvane::devservice
