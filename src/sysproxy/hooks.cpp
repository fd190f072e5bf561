#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sysproxy/sysproxy.hpp"
#include "sysproxy/sysproxy_internal.hpp"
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
  h.setEnv = [](const std::string& name, const std::string& value) -> base::Status {
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) return base::Fail(std::strerror(errno));
    return {};
  };
  h.unsetEnv = [](const std::string& name) -> base::Status {
    if (::unsetenv(name.c_str()) != 0) return base::Fail(std::strerror(errno));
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
