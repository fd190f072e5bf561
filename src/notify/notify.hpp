// Desktop notifications through the first notification tool on the search
// path; nothing is shown outside a graphical desktop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/replaceable.hpp"

#include "base/error.hpp"
#include "base/replaceable.hpp"

namespace korvane::notify {

// Shows title and body; success when shown or when nothing was attempted.
// Waits for the tool to exit. Any thread.
base::Status send(const std::string& title, const std::string& body);

// True when DISPLAY, WAYLAND_DISPLAY or DBUS_SESSION_BUS_ADDRESS is set to
// more than white space. Any thread.
bool hasDesktopSession();

// The outside world as notifications see it, replaceable so that the logic
// runs without a desktop.
struct Hooks {
  std::function<std::optional<std::string>(const std::string& name)> lookupEnv;
  std::function<bool(const std::string& tool)> hasTool;
  std::function<base::Status(const std::string& tool, const std::vector<std::string>& args)> run;
};

// The process environment, the search path and the real command runner.
Hooks DefaultHooks();

// Installs hooks until it goes away, then restores the previous ones.
class ScopedHooks {
 public:
  explicit ScopedHooks(Hooks hooks);
  ScopedHooks(const ScopedHooks&) = delete;
  ScopedHooks& operator=(const ScopedHooks&) = delete;

 private:
  base::Replaceable<Hooks>::Scope scope_;
};

}  // namespace korvane::notify
