#include "utils/child_env.hpp"

#include <map>
#include <mutex>
#include <optional>

extern char** environ;

namespace korvane::utils {
namespace {

struct Changes {
  std::mutex mu;
  std::map<std::string, std::optional<std::string>> vars;  // nullopt: removed
};

Changes& changes() {
  static Changes* c = new Changes();  // children may start until the very end
  return *c;
}

}  // namespace

void SetChildEnv(const std::string& name, const std::string& value) {
  auto& c = changes();
  std::lock_guard lock(c.mu);
  c.vars[name] = value;
}

void UnsetChildEnv(const std::string& name) {
  auto& c = changes();
  std::lock_guard lock(c.mu);
  c.vars[name] = std::nullopt;
}

std::vector<std::string> ChildEnvironment() {
  auto& c = changes();
  std::lock_guard lock(c.mu);
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (c.vars.count(name) == 0) out.push_back(entry);
  }
  for (const auto& [name, value] : c.vars) {
    if (value) out.push_back(name + "=" + *value);
  }
  return out;
}

}  // namespace korvane::utils
