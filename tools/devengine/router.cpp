#include "devengine/router.hpp"

#include <algorithm>

namespace korvane::devengine {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

bool domainMatches(const std::vector<std::string>& domains, const std::string& host) {
  return contains(domains, host);
}

// Rules this engine cannot evaluate (process, address) never match.
bool matches(const RouteRule& r, const std::string& inbound, const Destination& d) {
  if (!r.process_name.empty() || !r.process_path.empty() || !r.ip_cidr.empty()) return false;
  if (!r.inbound.empty() && !contains(r.inbound, inbound)) return false;
  if (!r.network.empty() && !contains(r.network, "tcp")) return false;
  if (!r.port.empty() && std::find(r.port.begin(), r.port.end(), d.port) == r.port.end()) return false;
  if (!r.domain.empty() && !domainMatches(r.domain, d.host)) return false;
  return true;
}

}  // namespace

base::Result<std::unique_ptr<Router>> Router::New(const EngineConfig& cfg) {
  auto r = std::unique_ptr<Router>(new Router());
  for (size_t i = 0; i < cfg.outbounds.size(); ++i) {
    auto o = NewOutbound(cfg.outbounds[i]);
    if (!o) return base::Fail("create outbound[" + std::to_string(i) + "]: " + o.error().Message());
    r->byTag_[cfg.outbounds[i].tag] = o->get();
    r->outbounds_.push_back(std::move(*o));
  }
  if (r->outbounds_.empty()) {
    OutboundOptions direct;
    direct.type = "direct";
    direct.tag = "direct";
    auto o = NewOutbound(direct);
    r->byTag_["direct"] = o->get();
    r->outbounds_.push_back(std::move(*o));
  }
  auto lookup = [&](const std::string& tag) -> Outbound* {
    auto it = r->byTag_.find(tag);
    return it == r->byTag_.end() ? nullptr : it->second;
  };
  r->final_ = r->outbounds_.front().get();
  if (!cfg.route.final.empty()) {
    r->final_ = lookup(cfg.route.final);
    if (!r->final_) return base::Fail("initialize router: default outbound not found: " + cfg.route.final);
  }
  for (size_t i = 0; i < cfg.route.rules.size(); ++i) {
    const auto& rule = cfg.route.rules[i];
    bool routes = rule.action.empty() || rule.action == "route";
    if (routes && !lookup(rule.outbound)) {
      return base::Fail("initialize router: rule[" + std::to_string(i) +
                        "]: outbound not found: " + rule.outbound);
    }
  }
  r->rules_ = cfg.route.rules;
  return r;
}

Outbound* Router::Pick(const std::string& inboundTag, const Destination& dest) const {
  for (const auto& rule : rules_) {
    if (!matches(rule, inboundTag, dest)) continue;
    if (rule.action == "reject") return nullptr;
    if (rule.action.empty() || rule.action == "route") return byTag_.at(rule.outbound);
    // sniff and hijack-dns change nothing for a TCP stream here; go on.
  }
  return final_;
}

}  // namespace korvane::devengine
