// How GNOME, KDE and Xfce proxy settings are read, written, switched off and
// recognised as the client's own.
#include <array>

#include "base/format.hpp"
#include "base/text.hpp"
#include "sysproxy/sysproxy_internal.hpp"

namespace korvane::sysproxy::internal {
namespace {

constexpr std::array<const char*, 4> kBypass = {"localhost", "127.0.0.1", "::1", "*.local"};

bool hasCmd(const Hooks& h, const std::string& name) { return h.hasCommand(name); }

base::Status runAll(const Hooks& h, const std::string& tool,
                    const std::vector<std::vector<std::string>>& calls) {
  for (const auto& args : calls) {
    if (auto st = run(h, tool, args); !st) return st;
  }
  return {};
}

// The tools print warnings (on standard error, which arrives mixed in) before
// the value, so a one-line value is the last line.
std::string lastLine(std::string out) {
  while (!out.empty() && out.back() == '\n') out.pop_back();
  const auto nl = out.rfind('\n');
  return nl == std::string::npos ? out : out.substr(nl + 1);
}

std::optional<std::string> value(const Values& v, const std::string& key) {
  auto it = v.find(key);
  if (it == v.end()) return std::nullopt;
  return it->second;
}

bool isPort(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 5) return false;
  for (char c : *text) {
    if (c < '0' || c > '9') return false;
  }
  return *text != "0" && std::stoi(*text) <= 65535;
}

// A GVariant string as gsettings prints it ('text' or "text"), unquoted.
std::string unquote(const std::string& s) {
  if (s.size() < 2 || (s.front() != '\'' && s.front() != '"') || s.back() != s.front()) return s;
  std::string out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == '\\' && i + 2 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// ---- GNOME: "schema key" names, values in gsettings' GVariant text form.

std::pair<std::string, std::string> schemaKey(const std::string& key) {
  const auto sp = key.find(' ');
  return {key.substr(0, sp), key.substr(sp + 1)};
}

bool gnomePresent(const Hooks& h) { return hasCmd(h, "gsettings"); }

Values gnomeRead(const Hooks& h, std::vector<std::string>* failures);

base::Status gnomeWrite(const Hooks& h, const std::string& key, const std::optional<std::string>& v) {
  auto [schema, name] = schemaKey(key);
  if (!v) return run(h, "gsettings", {"reset", schema, name});
  return run(h, "gsettings", {"set", schema, name, *v});
}

base::Status gnomeSet(const Hooks& h, const std::string& host, int port) {
  const std::string p = std::to_string(port);
  return runAll(h, "gsettings",
                {{"set", "org.gnome.system.proxy", "mode", "manual"},
                 {"set", "org.gnome.system.proxy.http", "host", host},
                 {"set", "org.gnome.system.proxy.http", "port", p},
                 {"set", "org.gnome.system.proxy.https", "host", host},
                 {"set", "org.gnome.system.proxy.https", "port", p},
                 {"set", "org.gnome.system.proxy", "ignore-hosts", kBypassGNOME}});
}

base::Status gnomeReset(const Hooks& h) {
  return run(h, "gsettings", {"set", "org.gnome.system.proxy", "mode", "none"});
}

bool gnomeHoldsClient(const Values& v) {
  std::string ignore = value(v, "org.gnome.system.proxy ignore-hosts").value_or("");
  for (auto at = ignore.find(", "); at != std::string::npos; at = ignore.find(", ")) ignore.erase(at + 1, 1);
  return value(v, "org.gnome.system.proxy mode") == "'manual'" &&
         isLoopbackHost(unquote(value(v, "org.gnome.system.proxy.http host").value_or(""))) &&
         isPort(value(v, "org.gnome.system.proxy.http port")) && ignore == kBypassGNOME;
}

void nothingAfter(const Hooks&) {}

// ---- KDE: kioslaverc's "Proxy Settings" keys, read and written as plain text.

constexpr const char* kUnsetMark = "\x01korvane-unset";

bool kdePresent(const Hooks& h) { return hasCmd(h, "kwriteconfig6") || hasCmd(h, "kwriteconfig5"); }

bool kde6(const Hooks& h) { return hasCmd(h, "kwriteconfig6"); }

std::vector<std::string> kioslaveKey(const std::string& key) {
  return {"--file", "kioslaverc", "--group", "Proxy Settings", "--key", key};
}

std::vector<std::string> kioslaveKey(const std::string& key, const std::string& v) {
  auto args = kioslaveKey(key);
  args.push_back(v);
  return args;
}

// Asks KDE to reread its settings; it may not be running, so the result does not matter.
void reconfigureKDE(const Hooks& h) {
  if (!hasCmd(h, "qdbus") && !hasCmd(h, "qdbus6")) return;
  const std::string tool = hasCmd(h, "qdbus6") ? "qdbus6" : "qdbus";
  (void)run(h, tool, {"org.kde.kded5", "/kded", "reconfigure"});
}

Values kdeRead(const Hooks& h, std::vector<std::string>* failures);

base::Status kdeWrite(const Hooks& h, const std::string& key, const std::optional<std::string>& v) {
  const std::string tool = kde6(h) ? "kwriteconfig6" : "kwriteconfig5";
  if (!v) {
    auto args = kioslaveKey(key);
    args.push_back("--delete");
    return run(h, tool, args);
  }
  return run(h, tool, kioslaveKey(key, *v));
}

base::Status kdeSet(const Hooks& h, const std::string& host, int port) {
  const std::string url = base::Fmt("http://%s:%d", host, port);
  if (auto st = runAll(h, kde6(h) ? "kwriteconfig6" : "kwriteconfig5",
                       {kioslaveKey("ProxyType", "1"), kioslaveKey("httpProxy", url),
                        kioslaveKey("httpsProxy", url), kioslaveKey("NoProxyFor", kBypassList)});
      !st) {
    return st;
  }
  reconfigureKDE(h);
  return {};
}

base::Status kdeReset(const Hooks& h) {
  if (auto st = kdeWrite(h, "ProxyType", "0"); !st) return st;
  reconfigureKDE(h);
  return {};
}

bool kdeHoldsClient(const Values& v) {
  const std::string url = value(v, "httpProxy").value_or("");
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) return false;
  auto hp = splitHostPort(url.substr(scheme.size()));
  return value(v, "ProxyType") == "1" && hp && isLoopbackHost(hp->host) && isPort(hp->port) &&
         value(v, "NoProxyFor") == kBypassList;
}

// ---- Xfce: xfce4-proxy properties; an array is kept as xfconf-query prints it.

constexpr const char* kArrayHead = "Value is an array with ";

bool xfcePresent(const Hooks& h) { return hasCmd(h, "xfconf-query"); }

std::vector<std::string> xfce(std::vector<std::string> rest) {
  std::vector<std::string> args = {"-c", "xfce4-proxy", "-p"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// The items of an array as xfconf-query prints it: a head line, a blank line, one item a line.
std::vector<std::string> arrayItems(const std::string& text) {
  std::vector<std::string> items;
  const auto blank = text.find("\n\n");
  if (blank == std::string::npos) return items;
  std::string rest = text.substr(blank + 2);
  while (!rest.empty() && rest.back() == '\n') rest.pop_back();
  if (rest.empty()) return items;
  std::size_t from = 0;
  for (;;) {
    const auto nl = rest.find('\n', from);
    items.push_back(rest.substr(from, nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return items;
}

Values xfceRead(const Hooks& h, std::vector<std::string>* failures);

base::Status xfceWrite(const Hooks& h, const std::string& key, const std::optional<std::string>& v) {
  if (v && v->rfind(kArrayHead, 0) == 0) {
    const auto items = arrayItems(*v);
    if (!items.empty()) {
      std::vector<std::string> args = {key, "--create", "--force-array"};
      for (std::size_t i = 0; i < items.size(); ++i) args.insert(args.end(), {"-t", "string"});
      for (const auto& item : items) args.insert(args.end(), {"-s", item});
      return run(h, "xfconf-query", xfce(args));
    }
  }
  if (!v || v->rfind(kArrayHead, 0) == 0) return run(h, "xfconf-query", xfce({key, "-r"}));
  const bool port = key.ends_with("-port");
  return run(h, "xfconf-query", xfce({key, "--create", "-t", port ? "int" : "string", "-s", *v}));
}

base::Status xfceSet(const Hooks& h, const std::string& host, int port) {
  const std::string p = std::to_string(port);
  std::vector<std::string> ignore = {"/general/ignore-hosts"};
  for (std::size_t i = 0; i < kBypass.size(); ++i) ignore.insert(ignore.end(), {"-t", "string"});
  for (const char* entry : kBypass) ignore.insert(ignore.end(), {"-s", entry});
  ignore.push_back("--create");
  return runAll(h, "xfconf-query",
                {xfce({"/general/mode", "--create", "-t", "string", "-s", "manual"}),
                 xfce({"/general/http-host", "--create", "-t", "string", "-s", host}),
                 xfce({"/general/http-port", "--create", "-t", "int", "-s", p}),
                 xfce({"/general/https-host", "--create", "-t", "string", "-s", host}),
                 xfce({"/general/https-port", "--create", "-t", "int", "-s", p}), xfce(ignore)});
}

base::Status xfceReset(const Hooks& h) {
  return run(h, "xfconf-query", xfce({"/general/mode", "--create", "-t", "string", "-s", "none"}));
}

bool xfceHoldsClient(const Values& v) {
  const auto ignore = value(v, "/general/ignore-hosts");
  return value(v, "/general/mode") == "manual" &&
         isLoopbackHost(value(v, "/general/http-host").value_or("")) &&
         isPort(value(v, "/general/http-port")) && ignore &&
         arrayItems(*ignore) == std::vector<std::string>(kBypass.begin(), kBypass.end());
}

const Desktop kGnome = {
    .name = "gnome",
    .keys = {"org.gnome.system.proxy.http host", "org.gnome.system.proxy.http port",
             "org.gnome.system.proxy.https host", "org.gnome.system.proxy.https port",
             "org.gnome.system.proxy ignore-hosts", "org.gnome.system.proxy autoconfig-url",
             "org.gnome.system.proxy mode"},
    .switchKey = "org.gnome.system.proxy mode",
    .switchOff = "none",  // the text form gsettings also takes
    .present = gnomePresent,
    .read = gnomeRead,
    .write = gnomeWrite,
    .set = gnomeSet,
    .reset = gnomeReset,
    .holdsClient = gnomeHoldsClient,
    .after = nothingAfter,
};

const Desktop kKde = {
    .name = "kde",
    .keys = {"httpProxy", "httpsProxy", "NoProxyFor", "ProxyType"},
    .switchKey = "ProxyType",
    .switchOff = "0",
    .present = kdePresent,
    .read = kdeRead,
    .write = kdeWrite,
    .set = kdeSet,
    .reset = kdeReset,
    .holdsClient = kdeHoldsClient,
    .after = reconfigureKDE,
};

const Desktop kXfce = {
    .name = "xfce",
    .keys = {"/general/http-host", "/general/http-port", "/general/https-host", "/general/https-port",
             "/general/ignore-hosts", "/general/mode"},
    .switchKey = "/general/mode",
    .switchOff = "none",
    .present = xfcePresent,
    .read = xfceRead,
    .write = xfceWrite,
    .set = xfceSet,
    .reset = xfceReset,
    .holdsClient = xfceHoldsClient,
    .after = nothingAfter,
};

// A key whose read fails is left out and the failure noted; an empty answer
// (no real gsettings gives one) leaves the key out silently.
Values gnomeRead(const Hooks& h, std::vector<std::string>* failures) {
  Values out;
  for (const auto& key : kGnome.keys) {
    auto [schema, name] = schemaKey(key);
    utils::CommandResult r = h.run("gsettings", {"get", schema, name});
    if (!r.status) {
      failures->push_back(
          base::Fmt("gsettings get %s %s: %v; out=%s", schema, name, r.status.error(), r.output));
      continue;
    }
    std::string v = lastLine(r.output);
    if (!v.empty()) out[key] = v;
  }
  return out;
}

Values kdeRead(const Hooks& h, std::vector<std::string>* failures) {
  Values out;
  // The reader comes in the writer's package; without it nothing is known.
  const std::string tool = kde6(h) ? "kreadconfig6" : "kreadconfig5";
  if (!hasCmd(h, tool)) return out;
  for (const auto& key : kKde.keys) {
    auto args = kioslaveKey(key);
    args.insert(args.end(), {"--default", kUnsetMark});
    utils::CommandResult r = h.run(tool, args);
    if (!r.status) {
      failures->push_back(base::Fmt("%s %s: %v; out=%s", tool, join(args, " "), r.status.error(), r.output));
      continue;
    }
    std::string v = lastLine(r.output);
    if (v == kUnsetMark) {
      out[key] = std::nullopt;
    } else {
      out[key] = v;
    }
  }
  return out;
}

Values xfceRead(const Hooks& h, std::vector<std::string>* failures) {
  Values out;
  for (const auto& key : kXfce.keys) {
    utils::CommandResult r = h.run("xfconf-query", xfce({key}));
    if (!r.status) {
      if (r.output.find("does not exist") != std::string::npos) {
        out[key] = std::nullopt;
      } else {
        failures->push_back(
            base::Fmt("xfconf-query -c xfce4-proxy -p %s: %v; out=%s", key, r.status.error(), r.output));
      }
      continue;
    }
    const auto head = r.output.find(kArrayHead);
    if (head != std::string::npos) {
      std::string v = r.output.substr(head);
      while (!v.empty() && v.back() == '\n') v.pop_back();
      out[key] = v;
    } else {
      out[key] = lastLine(r.output);
    }
  }
  return out;
}

}  // namespace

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

const std::vector<Desktop>& desktops() {
  static const std::vector<Desktop> all = {kGnome, kKde, kXfce};
  return all;
}

const Desktop* findDesktop(const std::string& name) {
  for (const auto& d : desktops()) {
    if (name == d.name) return &d;
  }
  return nullptr;
}

bool isLoopbackHost(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  host = base::ToLowerASCII(host);
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

}  // namespace korvane::sysproxy::internal
