#include "sysproxy/sysproxy.hpp"
#include "sysproxy/sysproxy_internal.hpp"
#include "utils/child_env.hpp"
#include "utils/privilege.hpp"

namespace korvane::sysproxy {
namespace {

base::Replaceable<Hooks>& installed() {
  static base::Replaceable<Hooks> hooks(DefaultHooks());
  return hooks;
}

}  // namespace

Hooks DefaultHooks() {
  Hooks h;
  h.hasCommand = [](const std::string& name) { return !utils::LookPath(name).empty(); };
  // Only the programs the client starts see the variables; the client's own
  // environment is never changed while other threads may read it.
  h.setEnv = [](const std::string& name, const std::string& value) -> base::Status {
    utils::SetChildEnv(name, value);
    return {};
  };
  h.unsetEnv = [](const std::string& name) -> base::Status {
    utils::UnsetChildEnv(name);
    return {};
  };
  h.run = utils::RunCommand;
  return h;
}

ScopedHooks::ScopedHooks(Hooks hooks) : scope_(installed(), std::move(hooks)) {}

namespace internal {
Hooks currentHooks() { return installed().Get(); }
}  // namespace internal

}  // namespace korvane::sysproxy
