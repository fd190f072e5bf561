#include "lifecycle/exec.hpp"

#include <net/if.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/format.hpp"
#include "utils/privilege.hpp"

namespace korvane::lifecycle {

std::string StripMarker(std::string text) {
  const std::string_view marker(kSupervisorMarker);
  for (auto pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos)) {
    text.erase(pos, marker.size());
  }
  return text;
}

std::string resolveProgram(const std::string& name) {
  return name.find('/') != std::string::npos ? name : utils::LookPath(name);
}

base::Status LookupInterface(const std::string& name) {
  if (name.empty() || ::if_nametoindex(name.c_str()) == 0) {
    return base::Fail(base::Fmt("route ip+net: no such network interface %s", name));
  }
  return {};
}

base::Result<PreparedLaunch> prepareLinux(const base::Context& ctx, const UserIDFunc& euid,
                                          const PickToolFunc& pickTool,
                                          const InterfaceLookupFunc& lookupInterface, const Plan& plan) {
  if (auto err = ctx.Err()) {
    return base::Fail(*err);
  }
  PreparedLaunch prepared{plan, ""};
  if (!plan.RequiresPrivilege) {
    return prepared;
  }
  const std::string& iface = plan.Readiness.TUNInterface;
  if (!iface.empty() && lookupInterface(iface)) {
    return base::Fail(
        base::Fmt("tun interface %q already exists; refusing to claim an existing interface", iface));
  }
  if (euid() == 0) {
    return prepared;
  }
  auto tool = pickTool();
  if (!tool) {
    return base::Fail(tool.error());
  }
  prepared.Helper = *tool;
  return prepared;
}

base::Status Exec::Cleanup(const base::Context& ctx, const ProcessPtr& process,
                           const PreparedLaunch& launch) const {
  if (auto err = ctx.Err()) {
    return base::Fail(*err);
  }
  if (process) {
    if (!(process->Owner() == launch.Plan.Owner)) {
      return base::Fail("cleanup ownership mismatch");
    }
    if (!process->Done().HasFired()) {
      return base::Fail("refusing cleanup of live process");
    }
  }
  if (!launch.Plan.ConfigPath.empty()) {
    std::error_code ec;
    std::filesystem::remove(launch.Plan.ConfigPath, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return base::Fail(base::Fmt("remove %s: %s", launch.Plan.ConfigPath, ec.message()));
    }
  }
  return {};
}

}  // namespace korvane::lifecycle
