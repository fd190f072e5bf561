#include "sysproxy/sysproxy.hpp"

#include <array>
#include <charconv>

#include "base/format.hpp"
#include "sysproxy/sysproxy_internal.hpp"

namespace korvane::sysproxy {
namespace {

using internal::currentHooks;

constexpr std::array<const char*, 4> kBypass = {"localhost", "127.0.0.1", "::1", "*.local"};
constexpr const char* kBypassGNOME = "['localhost','127.0.0.1','::1','*.local']";
constexpr const char* kBypassList = "localhost,127.0.0.1,::1,*.local";
constexpr std::array<const char*, 8> kEnvVars = {"http_proxy",  "https_proxy", "all_proxy", "HTTP_PROXY",
                                                 "HTTPS_PROXY", "ALL_PROXY",   "no_proxy",  "NO_PROXY"};
constexpr std::size_t kProxyVarCount = 6;  // the rest take the bypass list

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

base::Status run(const Hooks& h, const std::string& name, const std::vector<std::string>& args) {
  utils::CommandResult r = h.run(name, args);
  if (!r.status) {
    return base::Fail(base::Fmt("%s %s: %v; out=%s", name, join(args, " "), r.status.error(), r.output));
  }
  return {};
}

bool hasCmd(const Hooks& h, const std::string& name) { return h.hasCommand(name); }

base::Status runAll(const Hooks& h, const std::string& tool,
                    const std::vector<std::vector<std::string>>& calls) {
  for (const auto& args : calls) {
    if (auto st = run(h, tool, args); !st) return st;
  }
  return {};
}

base::Status setProxyGNOME(const Hooks& h, const std::string& host, int port) {
  const std::string p = std::to_string(port);
  return runAll(h, "gsettings",
                {{"set", "org.gnome.system.proxy", "mode", "manual"},
                 {"set", "org.gnome.system.proxy.http", "host", host},
                 {"set", "org.gnome.system.proxy.http", "port", p},
                 {"set", "org.gnome.system.proxy.https", "host", host},
                 {"set", "org.gnome.system.proxy.https", "port", p},
                 {"set", "org.gnome.system.proxy", "ignore-hosts", kBypassGNOME}});
}

bool hasKDE(const Hooks& h) { return hasCmd(h, "kwriteconfig6") || hasCmd(h, "kwriteconfig5"); }

std::string kdeTool(const Hooks& h) { return hasCmd(h, "kwriteconfig6") ? "kwriteconfig6" : "kwriteconfig5"; }

std::vector<std::string> kioslaveKey(const std::string& key, const std::string& value) {
  return {"--file", "kioslaverc", "--group", "Proxy Settings", "--key", key, value};
}

// Asks KDE to reread its settings; it may not be running, so the result does not matter.
void reconfigureKDE(const Hooks& h) {
  if (!hasCmd(h, "qdbus") && !hasCmd(h, "qdbus6")) return;
  const std::string tool = hasCmd(h, "qdbus6") ? "qdbus6" : "qdbus";
  (void)run(h, tool, {"org.kde.kded5", "/kded", "reconfigure"});
}

base::Status setProxyKDE(const Hooks& h, const std::string& url) {
  if (auto st = runAll(h, kdeTool(h),
                       {kioslaveKey("ProxyType", "1"), kioslaveKey("httpProxy", url),
                        kioslaveKey("httpsProxy", url), kioslaveKey("NoProxyFor", kBypassList)});
      !st) {
    return st;
  }
  reconfigureKDE(h);
  return {};
}

base::Status resetProxyKDE(const Hooks& h) {
  if (auto st = run(h, kdeTool(h), kioslaveKey("ProxyType", "0")); !st) return st;
  reconfigureKDE(h);
  return {};
}

std::vector<std::string> xfce(std::vector<std::string> rest) {
  std::vector<std::string> args = {"-c", "xfce4-proxy", "-p"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

base::Status setProxyXFCE(const Hooks& h, const std::string& host, int port) {
  const std::string p = std::to_string(port);
  std::vector<std::string> ignore = {"/general/ignore-hosts"};
  for (std::size_t i = 0; i < kBypass.size(); ++i) {
    ignore.push_back("-t");
    ignore.push_back("string");
  }
  for (const char* entry : kBypass) {
    ignore.push_back("-s");
    ignore.push_back(entry);
  }
  ignore.push_back("--create");
  return runAll(h, "xfconf-query",
                {xfce({"/general/mode", "--create", "-t", "string", "-s", "manual"}),
                 xfce({"/general/http-host", "--create", "-t", "string", "-s", host}),
                 xfce({"/general/http-port", "--create", "-t", "int", "-s", p}),
                 xfce({"/general/https-host", "--create", "-t", "string", "-s", host}),
                 xfce({"/general/https-port", "--create", "-t", "int", "-s", p}), xfce(ignore)});
}

base::Status setProxyEnv(const Hooks& h, const std::string& url) {
  for (std::size_t i = 0; i < kEnvVars.size(); ++i) {
    const std::string value = i < kProxyVarCount ? url : kBypassList;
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

}  // namespace

base::Status SetSystemWideProxyHTTP(const std::string& addr) {
  auto hp = internal::splitHostPort(addr);
  if (!hp) return base::Fail(base::Errorf("invalid addr %q: %w", addr, hp.error()));
  auto port = parsePort(hp->port);
  if (!port) return base::Fail(base::Errorf("invalid port in %q: %w", addr, port.error()));

  const Hooks h = currentHooks();
  const std::string url = base::Fmt("http://%s:%d", hp->host, *port);
  if (hasCmd(h, "gsettings") && setProxyGNOME(h, hp->host, *port)) return {};
  if (hasKDE(h) && setProxyKDE(h, url)) return {};
  if (hasCmd(h, "xfconf-query") && setProxyXFCE(h, hp->host, *port)) return {};
  if (auto st = setProxyEnv(h, url); !st)
    return base::Fail(base::Errorf("set proxy env fallback: %w", st.error()));
  return {};
}

base::Status ResetSystemWideProxy() {
  const Hooks h = currentHooks();
  std::vector<std::string> failures;
  if (hasCmd(h, "gsettings")) {
    auto st = run(h, "gsettings", {"set", "org.gnome.system.proxy", "mode", "none"});
    if (st) return resetProxyEnv(h);
    failures.push_back(base::Fmt("gnome: %v", st.error()));
  }
  if (hasKDE(h)) {
    auto st = resetProxyKDE(h);
    if (st) return resetProxyEnv(h);
    failures.push_back(base::Fmt("kde: %v", st.error()));
  }
  if (hasCmd(h, "xfconf-query")) {
    auto st = run(h, "xfconf-query", xfce({"/general/mode", "--create", "-t", "string", "-s", "none"}));
    if (st) return resetProxyEnv(h);
    failures.push_back(base::Fmt("xfce: %v", st.error()));
  }
  if (auto st = resetProxyEnv(h); !st) return st;
  if (!failures.empty()) {
    return base::Fail(base::Fmt("failed to reset desktop proxy settings: %s", join(failures, "; ")));
  }
  return {};
}

}  // namespace korvane::sysproxy
