// The desktop's proxy settings: GNOME, KDE and Xfce are tried in that order by
// the presence of their configuration tools, with the client's own proxy
// environment variables as the last resort. What a desktop held before the
// client first wrote it is kept in a journal in the user's state directory
// until it has been given back, so that neither a disconnect nor a crash
// loses the user's own proxy.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/replaceable.hpp"
#include "utils/command.hpp"

namespace korvane::sysproxy {

// Points the desktop proxy at addr ("host:port"), first recording in the
// journal what each desktop it writes held before (once: a journal already
// there is kept, and the client's own loopback proxy is never recorded as
// the user's). The environment fallback reaches the programs the client
// starts afterwards (utils::ChildEnvironment), never the client's own
// environment. Any thread; calls are serialised.
base::Status SetSystemWideProxyHTTP(const std::string& addr);

// Gives the desktops the values in the journal back and removes it. Without
// a journal a desktop is left alone unless it points at the client's own
// loopback proxy, which is switched off. Removes the proxy environment
// variables from what the client's children get. An unusable journal is
// renamed aside (logged) and counts as none. Any thread.
base::Status ResetSystemWideProxy();

// At start-up, in the one client instance and before anything else touches
// the desktop proxy: a journal left by a run that did not end cleanly is
// given back as by ResetSystemWideProxy, and the log says so once. Never
// fails the start; what goes wrong is logged.
void RecoverFromJournal();

// Where the journal lives: $XDG_STATE_HOME/korvane/proxy-journal.json, or
// ~/.local/state/korvane/proxy-journal.json.
base::Result<std::filesystem::path> JournalPath();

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
