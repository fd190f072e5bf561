// The desktop's proxy settings: GNOME, KDE and Xfce are tried in that order by
// the presence of their configuration tools, with the client's own proxy
// environment variables as the last resort.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/replaceable.hpp"
#include "utils/command.hpp"

namespace korvane::sysproxy {

// Points the desktop proxy at addr ("host:port"). Callers serialise calls
// (the engine manager holds its mutex); the environment fallback reaches the
// programs the client starts afterwards (utils::ChildEnvironment), never the
// client's own environment.
base::Status SetSystemWideProxyHTTP(const std::string& addr);

// Turns the desktop proxy off and removes the proxy environment variables
// from what the client's children get.
// Same threading as SetSystemWideProxyHTTP.
base::Status ResetSystemWideProxy();

// The outside world as the proxy code sees it, replaceable so that the logic
// runs without a desktop.
struct Hooks {
  std::function<bool(const std::string& name)> hasCommand;
  std::function<base::Status(const std::string& name, const std::string& value)> setEnv;
  std::function<base::Status(const std::string& name)> unsetEnv;
  std::function<utils::CommandResult(const std::string& name, const std::vector<std::string>& args)> run;
};

// The real search path, process environment and command runner.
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

}  // namespace korvane::sysproxy
