#include "devservice/backend_routes.hpp"

#include <httplib.h>
#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

namespace korvane::devservice {

using nlohmann::json;

class Backend {
 public:
  Backend(Seed seed, std::function<std::string()> origin)
      : seed_(std::move(seed)), origin_(std::move(origin)) {}

  void Register(httplib::Server& server) {
    server.Post("/api/v1/user/login",
                [this](const httplib::Request& q, httplib::Response& r) { login(q, r); });
    server.Post("/api/v1/user/signup",
                [this](const httplib::Request& q, httplib::Response& r) { signup(q, r); });
    server.Get("/api/v1/profile", [this](const httplib::Request& q, httplib::Response& r) { profile(q, r); });
    server.Get("/api/v1/pricing", [this](const httplib::Request& q, httplib::Response& r) { pricing(q, r); });
    server.Post("/api/v1/create-payment",
                [this](const httplib::Request& q, httplib::Response& r) { createPayment(q, r); });
    server.Get(R"(/pay/([A-Za-z0-9-]+))", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content("<html><body><h1>Payment " + q.matches[1].str() + "</h1></body></html>", "text/html");
    });
  }

 private:
  static void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
  }
  static void fail(httplib::Response& res, int status, const std::string& message) {
    reply(res, status, json{{"success", false}, {"message", message}});
  }

  static std::string newToken() {
    unsigned char raw[24];
    RAND_bytes(raw, sizeof raw);
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char c : raw) {
      token += hex[c >> 4];
      token += hex[c & 15];
    }
    return token;
  }

  // Reads {"username","password"}; false when the body is not that object.
  static bool credentials(const httplib::Request& req, std::string& user, std::string& pass) {
    auto j = json::parse(req.body, nullptr, false);
    if (!j.is_object() || !j.contains("username") || !j.contains("password") || !j["username"].is_string() ||
        !j["password"].is_string()) {
      return false;
    }
    user = j["username"].get<std::string>();
    pass = j["password"].get<std::string>();
    return true;
  }

  Account* findByName(const std::string& name) {
    auto it = std::find_if(seed_.Accounts.begin(), seed_.Accounts.end(),
                           [&](const Account& a) { return a.Username == name; });
    return it == seed_.Accounts.end() ? nullptr : &*it;
  }

  Account* findByToken(const httplib::Request& req) {
    std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (auth.rfind(prefix, 0) != 0 || auth.size() == prefix.size()) return nullptr;
    std::string token = auth.substr(prefix.size());
    auto it = std::find_if(seed_.Accounts.begin(), seed_.Accounts.end(),
                           [&](const Account& a) { return !a.Token.empty() && a.Token == token; });
    return it == seed_.Accounts.end() ? nullptr : &*it;
  }

  static json tokenReply(const Account& a) {
    return json{{"success", true}, {"message", ""}, {"data", {{"username", a.Username}, {"token", a.Token}}}};
  }

  void login(const httplib::Request& req, httplib::Response& res) {
    std::string user, pass;
    if (!credentials(req, user, pass)) return fail(res, 400, "invalid request");
    std::lock_guard lock(mu_);
    Account* a = findByName(user);
    if (a == nullptr || a->Password != pass) return fail(res, 400, "invalid username or password");
    if (a->Token.empty()) a->Token = newToken();
    reply(res, 200, tokenReply(*a));
  }

  void signup(const httplib::Request& req, httplib::Response& res) {
    std::string user, pass;
    if (!credentials(req, user, pass) || user.empty() || pass.size() < 6) {
      return fail(res, 400, "username and a password of at least 6 characters are required");
    }
    std::lock_guard lock(mu_);
    if (findByName(user) != nullptr) return fail(res, 406, "username already exists");
    Account a = seed_.SignupTemplate;
    a.Username = user;
    a.Password = pass;
    a.Token = newToken();
    a.SubID = "sub-" + user;
    seed_.Accounts.push_back(a);
    reply(res, 200, tokenReply(a));
  }

  void profile(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    Account* a = findByToken(req);
    if (a == nullptr) return fail(res, 401, "unauthorized");
    json profile{
        {"totalGB", a->TotalBytes},
        {"expiryTime", a->ExpiryMs},
        {"enable", true},
        {"traffic", {{"up", a->UpBytes}, {"down", a->DownBytes}, {"total", a->UpBytes + a->DownBytes}}},
        {"email", a->Email},
        {"subId", a->SubID}};
    reply(res, 200, json{{"success", true}, {"data", {{"profile", profile}, {"links", a->Links}}}});
  }

  void pricing(const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mu_);
    json plans = json::array();
    for (const Plan& p : seed_.Plans) {
      plans.push_back({{"id", p.ID},
                       {"name", p.Name},
                       {"price", p.Price},
                       {"bandwidth", p.Bandwidth},
                       {"description", p.Description},
                       {"is_active", p.Active}});
    }
    reply(res, 200, json{{"success", true}, {"data", plans}});
  }

  void createPayment(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    Account* a = findByToken(req);
    if (a == nullptr) return fail(res, 401, "unauthorized");
    auto j = json::parse(req.body, nullptr, false);
    if (!j.is_object() || !j.value("planId", json()).is_string() ||
        !j.value("username", json()).is_string()) {
      return fail(res, 400, "invalid request");
    }
    std::string planID = j["planId"].get<std::string>();
    auto plan = std::find_if(seed_.Plans.begin(), seed_.Plans.end(),
                             [&](const Plan& p) { return p.ID == planID && p.Active; });
    if (plan == seed_.Plans.end()) return fail(res, 400, "unknown plan");
    if (j["username"].get<std::string>() != a->Username) return fail(res, 403, "username does not match");
    std::string order = "ord-" + std::to_string(++orders_);
    reply(res, 200, json{{"order_id", order}, {"payment_link", origin_() + "/pay/" + order}});
  }

  std::mutex mu_;
  Seed seed_;
  std::function<std::string()> origin_;
  int orders_ = 0;
};

std::shared_ptr<Backend> RegisterBackend(httplib::Server& server, Seed seed,
                                         std::function<std::string()> paymentOrigin) {
  auto backend = std::make_shared<Backend>(std::move(seed), std::move(paymentOrigin));
  backend->Register(server);
  return backend;
}

}  // namespace korvane::devservice
