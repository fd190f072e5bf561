#include "sysproxy/sysproxy.hpp"

#include <array>
#include <charconv>
#include <mutex>

#include "base/format.hpp"
#include "base/log.hpp"
#include "sysproxy/sysproxy_internal.hpp"

namespace korvane::sysproxy {
namespace {

using internal::currentHooks;
using internal::Desktop;
using internal::join;
using internal::Journal;
namespace fs = std::filesystem;

constexpr std::array<const char*, 8> kEnvVars = {"http_proxy",  "https_proxy", "all_proxy", "HTTP_PROXY",
                                                 "HTTPS_PROXY", "ALL_PROXY",   "no_proxy",  "NO_PROXY"};
constexpr std::size_t kProxyVarCount = 6;  // the rest take the bypass list

// Serialises every reader and writer of the journal and the desktops.
std::mutex journalMu;

base::Status setProxyEnv(const Hooks& h, const std::string& url) {
  for (std::size_t i = 0; i < kEnvVars.size(); ++i) {
    const std::string value = i < kProxyVarCount ? url : internal::kBypassList;
    if (auto st = h.setEnv(kEnvVars[i], value); !st) {
      return base::Fail(base::Errorf("set %s: %w", kEnvVars[i], st.error()));
    }
  }
  return {};
}

base::Status resetProxyEnv(const Hooks& h) {
  for (const char* name : kEnvVars) {
    if (auto st = h.unsetEnv(name); !st) return base::Fail(base::Errorf("unset %s: %w", name, st.error()));
  }
  return {};
}

base::Result<int> parsePort(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range)
    return base::Fail(base::Fmt("parse %q: value out of range", text));
  if (ec != std::errc() || end != text.data() + text.size()) {
    return base::Fail(base::Fmt("parse %q: invalid syntax", text));
  }
  return value;
}

// The journal renamed out of the way so that it never blocks a start.
void setAside(const fs::path& path, const base::Error& why) {
  auto aside = internal::keepAside(path);
  if (aside) {
    base::Log("[WARN] desktop proxy journal %s cannot be used (%v); kept as %s", path.string(), why,
              aside->string());
    return;
  }
  (void)internal::removeJournal(path);
  base::Log("[WARN] desktop proxy journal %s cannot be used (%v) nor kept aside (%v); removed", path.string(),
            why, aside.error());
}

// The journal in force: nothing when there is none or no state directory; an
// unusable one is set aside and counts as none.
std::optional<Journal> usableJournal(const base::Result<fs::path>& path) {
  if (!path) return std::nullopt;
  auto loaded = internal::loadJournal(*path);
  if (!loaded) {
    setAside(*path, loaded.error());
    return std::nullopt;
  }
  return *loaded;
}

// Records what d holds before its first write. The client's own loopback
// values are never "previous": those are recorded as switched off.
void rememberBefore(const Hooks& h, const Desktop& d, const base::Result<fs::path>& path, Journal& journal) {
  for (const auto& saved : journal) {
    if (saved.desktop == d.name) return;
  }
  std::vector<std::string> unread;  // a key not read is reset as before, not restored
  internal::Values values = d.read(h, &unread);
  if (d.holdsClient(values)) values[d.switchKey] = d.switchOff;
  journal.push_back({d.name, std::move(values)});
  if (!path) {
    base::Log("[WARN] desktop proxy journal: %v", path.error());
  } else if (auto st = internal::saveJournal(*path, journal); !st) {
    base::Log("[WARN] save desktop proxy journal: %v", st.error());
  }
}

// Writes back every value the journal holds; the switch last, and switched
// off where its earlier value is unknown.
base::Status restoreDesktop(const Hooks& h, const Desktop& d, const internal::Saved& saved) {
  std::vector<std::string> failures;
  for (const auto& key : d.keys) {
    auto it = saved.values.find(key);
    std::optional<std::string> value;
    if (it != saved.values.end()) {
      value = it->second;
    } else if (key == d.switchKey) {
      value = d.switchOff;
    } else {
      continue;
    }
    if (auto st = d.write(h, key, value); !st) failures.push_back(st.error().Message());
  }
  d.after(h);
  if (!failures.empty()) return base::Fail(join(failures, "; "));
  return {};
}

// Gives every desktop in the journal its values back. The journal goes when
// all succeeded; what failed stays in it for the next reset or start.
void restoreJournal(const Hooks& h, const fs::path& path, const Journal& journal,
                    std::vector<std::string>& failures) {
  Journal remaining;
  for (const auto& saved : journal) {
    const Desktop* d = internal::findDesktop(saved.desktop);
    if (auto st = restoreDesktop(h, *d, saved); !st) {
      failures.push_back(base::Fmt("%s: %v", saved.desktop, st.error()));
      remaining.push_back(saved);
    }
  }
  auto st = remaining.empty() ? internal::removeJournal(path) : internal::saveJournal(path, remaining);
  if (!st) failures.push_back(base::Fmt("journal: %v", st.error()));
}

// Without a journal only the client's own loopback proxy is switched off;
// anything else on the desktop is the user's.
void resetClientProxy(const Hooks& h, std::vector<std::string>& failures) {
  for (const auto& d : internal::desktops()) {
    if (!d.present(h)) continue;
    std::vector<std::string> unread;
    const internal::Values values = d.read(h, &unread);
    if (d.holdsClient(values)) {
      if (auto st = d.reset(h); !st) failures.push_back(base::Fmt("%s: %v", d.name, st.error()));
    } else if (!unread.empty()) {
      failures.push_back(base::Fmt("%s: %s", d.name, join(unread, "; ")));
    }
  }
}

// Restores the journal when there is one, otherwise switches off the
// client's own proxy. The texts of what failed are added to failures.
void giveBack(const Hooks& h, std::vector<std::string>& failures, std::vector<std::string>* restored) {
  const auto path = internal::journalPath();
  auto journal = usableJournal(path);
  if (!journal) {
    resetClientProxy(h, failures);
    return;
  }
  if (restored) {
    for (const auto& saved : *journal) restored->push_back(saved.desktop);
  }
  restoreJournal(h, *path, *journal, failures);
}

}  // namespace

base::Status SetSystemWideProxyHTTP(const std::string& addr) {
  auto hp = internal::splitHostPort(addr);
  if (!hp) return base::Fail(base::Errorf("invalid addr %q: %w", addr, hp.error()));
  auto port = parsePort(hp->port);
  if (!port) return base::Fail(base::Errorf("invalid port in %q: %w", addr, port.error()));

  const Hooks h = currentHooks();
  std::lock_guard lock(journalMu);
  const auto path = internal::journalPath();
  Journal journal = usableJournal(path).value_or(Journal{});
  for (const auto& d : internal::desktops()) {
    if (!d.present(h)) continue;
    rememberBefore(h, d, path, journal);
    if (d.set(h, hp->host, *port)) return {};
  }
  const std::string url = base::Fmt("http://%s:%d", hp->host, *port);
  if (auto st = setProxyEnv(h, url); !st)
    return base::Fail(base::Errorf("set proxy env fallback: %w", st.error()));
  return {};
}

base::Status ResetSystemWideProxy() {
  const Hooks h = currentHooks();
  std::lock_guard lock(journalMu);
  std::vector<std::string> failures;
  giveBack(h, failures, nullptr);
  if (auto st = resetProxyEnv(h); !st) return st;
  if (!failures.empty()) {
    return base::Fail(base::Fmt("failed to reset desktop proxy settings: %s", join(failures, "; ")));
  }
  return {};
}

void RecoverFromJournal() {
  const Hooks h = currentHooks();
  std::lock_guard lock(journalMu);
  const auto path = internal::journalPath();
  if (!path) return;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*path, ec))) return;
  std::vector<std::string> failures, restored;
  giveBack(h, failures, &restored);
  if (!failures.empty()) {
    base::Log("[WARN] give back the desktop proxy left by a run that did not end cleanly: %s",
              join(failures, "; "));
  } else if (!restored.empty()) {
    base::Log("[startup] gave back the desktop proxy (%s) left by a run that did not end cleanly",
              join(restored, ", "));
  }
}

base::Result<std::filesystem::path> JournalPath() { return internal::journalPath(); }

}  // namespace korvane::sysproxy
