#include "notify/notify.hpp"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "base/format.hpp"
#include "utils/command.hpp"
#include "utils/privilege.hpp"
#include "base/text.hpp"

namespace korvane::notify {
namespace {

base::Replaceable<Hooks>& installed() {
  static base::Replaceable<Hooks> hooks(DefaultHooks());
  return hooks;
}

Hooks currentHooks() { return installed().Get(); }

bool hasDesktopSession(const Hooks& h) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
    const auto value = h.lookupEnv(name);
    if (value && !base::TrimSpace(*value).empty()) return true;
  }
  return false;
}

struct Tool {
  std::string name;
  std::vector<std::string> args;
};

std::vector<Tool> tools(const std::string& title, const std::string& body) {
  return {
      {"notify-send", {"-a", "Korvane", "-t", "3500", title, body}},
      {"kdialog", {"--title", title, "--passivepopup", body, "4"}},
      {"zenity", {"--notification", "--text", base::Fmt("%s: %s", title, body)}},
      {"xmessage", {"-timeout", "4", std::string(base::TrimSpace(title + "\n" + body))}},
  };
}

}  // namespace

Hooks DefaultHooks() {
  Hooks h;
  h.lookupEnv = [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  h.hasTool = [](const std::string& tool) { return !utils::LookPath(tool).empty(); };
  h.run = [](const std::string& tool, const std::vector<std::string>& args) {
    return utils::RunCommand(tool, args).status;
  };
  return h;
}

ScopedHooks::ScopedHooks(Hooks hooks) : scope_(installed(), std::move(hooks)) {}

bool hasDesktopSession() { return hasDesktopSession(currentHooks()); }

base::Status send(const std::string& title, const std::string& body) {
  const Hooks h = currentHooks();
  if (!hasDesktopSession(h)) return {};
  std::optional<base::Error> last;
  for (const auto& tool : tools(title, body)) {
    if (!h.hasTool(tool.name)) continue;
    auto st = h.run(tool.name, tool.args);
    if (st) return {};
    last = st.error();
  }
  if (last) return base::Fail(*last);
  return {};
}

}  // namespace korvane::notify
