// Steps of the desktop proxy code, visible to its own files.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "sysproxy/sysproxy.hpp"

namespace korvane::sysproxy::internal {

// A copy of the hooks in force now.
Hooks currentHooks();

struct HostPort {
  std::string host;
  std::string port;
};

// "host:port" or "[v6]:port" split as network addresses are.
base::Result<HostPort> splitHostPort(const std::string& addr);

std::string join(const std::vector<std::string>& parts, const std::string& sep);

// "%s %s: %v; out=%s" for a failing command.
base::Status run(const Hooks& h, const std::string& name, const std::vector<std::string>& args);

// The bypass list in the forms the desktops take it.
inline constexpr const char* kBypassGNOME = "['localhost','127.0.0.1','::1','*.local']";
inline constexpr const char* kBypassList = "localhost,127.0.0.1,::1,*.local";

// Settings of one desktop by key: a value in the desktop tool's own text form,
// or nullopt for a key that is not set at all. A key that could not be read
// is missing.
using Values = std::map<std::string, std::optional<std::string>>;

// One desktop's configuration as the client reads and writes it.
struct Desktop {
  const char* name;  // "gnome", "kde", "xfce"
  // Every key the client writes, plus any the user's own choice depends on;
  // restored in this order, so the switch (mode or proxy type) comes last.
  std::vector<std::string> keys;
  std::string switchKey;
  std::string switchOff;  // the switch's value for "no proxy"

  bool (*present)(const Hooks&);
  Values (*read)(const Hooks&, std::vector<std::string>* failures);
  base::Status (*write)(const Hooks&, const std::string& key, const std::optional<std::string>& value);
  // Points the desktop at host:port with the bypass list.
  base::Status (*set)(const Hooks&, const std::string& host, int port);
  // Turns the proxy off by the switch alone, leaving the other keys stored.
  base::Status (*reset)(const Hooks&);
  // The values show the client's own loopback proxy.
  bool (*holdsClient)(const Values&);
  // Called once after a restore (KDE rereads its settings).
  void (*after)(const Hooks&);
};

// GNOME, KDE and Xfce, in the order they are tried.
const std::vector<Desktop>& desktops();
const Desktop* findDesktop(const std::string& name);

// What desktops held before the client first wrote them, in the order written.
struct Saved {
  std::string desktop;
  Values values;
};
using Journal = std::vector<Saved>;

// $XDG_STATE_HOME/korvane/proxy-journal.json (or ~/.local/state/...).
base::Result<std::filesystem::path> journalPath();
// Nothing when there is no journal; an error when it cannot be read or parsed.
base::Result<std::optional<Journal>> loadJournal(const std::filesystem::path& path);
// Written whole to a temporary file beside it, synced, then renamed over it.
base::Status saveJournal(const std::filesystem::path& path, const Journal& journal);
base::Status removeJournal(const std::filesystem::path& path);
// Renames an unusable journal to "<name>.corrupt-<UTC time>"; the new path.
base::Result<std::filesystem::path> keepAside(const std::filesystem::path& path);

// The journal's text and back, exposed for the format's own checks.
std::string encodeJournal(const Journal& journal);
base::Result<Journal> decodeJournal(const std::string& text);

// "127.0.0.1", "localhost" or "::1" (brackets allowed).
bool isLoopbackHost(std::string host);

}  // namespace korvane::sysproxy::internal
