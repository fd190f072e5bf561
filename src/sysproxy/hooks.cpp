#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sysproxy/sysproxy.hpp"
#include "sysproxy/sysproxy_internal.hpp"
#include "utils/privilege.hpp"

namespace korvane::sysproxy {
namespace {

std::mutex hooksMu;

Hooks& installed() {
  static Hooks hooks = DefaultHooks();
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

ScopedHooks::ScopedHooks(Hooks hooks) {
  std::lock_guard lock(hooksMu);
  previous_ = std::exchange(installed(), std::move(hooks));
}

ScopedHooks::~ScopedHooks() {
  std::lock_guard lock(hooksMu);
  installed() = std::move(previous_);
}

namespace internal {
Hooks currentHooks() {
  std::lock_guard lock(hooksMu);
  return installed();
}
}  // namespace internal

}  // namespace korvane::sysproxy
