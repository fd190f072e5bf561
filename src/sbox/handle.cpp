#include "sbox/handle.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/format.hpp"
#include "base/json.hpp"
#include "enginebin/enginebin.hpp"

namespace korvane::sbox {

namespace {

constexpr const char* kEngineName = "sing-box";

struct EngineInbounds {
  std::string interfaceName;  // of the last "tun" inbound
  bool hasTun = false;
};

// Only the inbounds' "type" and "interface_name" matter for the launch.
base::Result<EngineInbounds> readInbounds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return base::Fail(base::Fmt("open %s: %s", path, std::strerror(errno)));
  }
  std::stringstream text;
  text << in.rdbuf();
  EngineInbounds found;
  auto parsed = base::ParseJson(text.str());
  if (!parsed) return base::Fail(base::Fmt("decode %s: %s", path, parsed.error().Message()));
  const base::Json& doc = *parsed;
  try {
    if (!doc.is_object() || !doc.contains("inbounds") || doc["inbounds"].is_null()) {
      return found;
    }
    for (const auto& inbound : doc.at("inbounds")) {
      std::string type = inbound.value("type", "");
      if (type == "tun") {
        found.hasTun = true;
        found.interfaceName = inbound.value("interface_name", "");
      }
    }
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(base::Fmt("decode %s: %s", path, base::JsonErrorText(e)));
  }
  return found;
}

}  // namespace

Handle::Handle(std::string cfgPath, HandleOptions options)
    : Handle(std::move(cfgPath), {}, std::move(options)) {}

Handle::Handle(std::string cfgPath, sbox::Ports ports, HandleOptions options)
    : CfgPath(std::move(cfgPath)), Ports(std::move(ports)), options_(std::move(options)) {}

void Handle::SetLifecycle(lifecycle::Owner o, std::string m) {
  std::lock_guard lock(mu);
  owner = o;
  mode = std::move(m);
}

std::string Handle::configPathFor(const lifecycle::PreparedLaunch& l) const {
  return l.Plan.ConfigPath.empty() ? CfgPath : l.Plan.ConfigPath;
}

base::Status Handle::Start(const base::Context& ctx) {
  std::lock_guard lock(mu);
  if (output) {
    return base::Fail("handle already started");
  }
  output = std::make_shared<lifecycle::Output>(lifecycle::kOutputLimit);
  if (auto st = startLocked(ctx); !st) {
    return base::Fail(startCleanupLocked(st.error()));
  }
  return {};
}

base::Status Handle::startLocked(const base::Context& ctx) {
  if (auto err = ctx.Err()) {
    return base::Fail(*err);
  }
  const auto& lookPath = options_.LookPath ? options_.LookPath : utils::LookPathFunc(utils::LookPath);
  std::string engine = lookPath(kEngineName);
  if (engine.empty()) {
    auto bytes = options_.Embedded ? *options_.Embedded : enginebin::EngineBytes();
    auto written = writeOnceVersioned(kEngineName, "", bytes);
    if (!written) {
      return base::Fail(base::Errorf("sing-box not found and embedded extract failed: %w", written.error()));
    }
    engine = *written;
  }
  auto inbounds = readInbounds(CfgPath);
  if (!inbounds) {
    return base::Fail(inbounds.error());
  }
  std::string runMode = mode.empty() ? "proxy" : mode;
  if (inbounds->hasTun && runMode == "proxy") {
    runMode = "tun";
  }

  lifecycle::Plan plan;
  plan.Owner = owner;
  plan.Mode = runMode;
  plan.Command.Path = engine;
  plan.Command.Args = {"run", "-c", CfgPath, "--disable-color"};
  plan.ConfigPath = CfgPath;
  plan.RequiresPrivilege = !inbounds->interfaceName.empty();
  plan.Readiness.TUNInterface = inbounds->interfaceName;

  const auto& exec = options_.Exec;
  lifecycle::UserIDFunc euid =
      options_.UserID ? options_.UserID : lifecycle::UserIDFunc([] { return ::geteuid(); });
  lifecycle::PickToolFunc pick = options_.PickTool
                                     ? options_.PickTool
                                     : lifecycle::PickToolFunc([] { return utils::PickPrivilegeTool(); });
  lifecycle::InterfaceLookupFunc iface = options_.Interface ? options_.Interface
                                         : exec.Options().Interface
                                             ? exec.Options().Interface
                                             : lifecycle::InterfaceLookupFunc(lifecycle::LookupInterface);
  auto prepared = lifecycle::prepareLinux(ctx, euid, pick, iface, plan);
  if (!prepared) {
    launch = lifecycle::PreparedLaunch{plan, ""};
    return base::Fail(prepared.error());
  }
  launch = *prepared;

  auto proc = exec.Launch(ctx, output, launch);
  if (!proc) {
    return base::Fail(proc.error());
  }
  process = *proc;

  auto limit = launch.Helper.empty() ? options_.DirectReadiness : options_.PrivilegedReadiness;
  auto [readyCtx, cancel] = base::Context::WithTimeout(ctx, limit);
  auto ready = exec.Wait(readyCtx, process, launch);
  cancel();
  if (!ready) {
    return ready;
  }
  if (auto err = ctx.Err()) {
    return base::Fail(*err);
  }
  return {};
}

base::Error Handle::startCleanupLocked(base::Error startErr) {
  lifecycle::PreparedLaunch cleanupLaunch = launch;
  cleanupLaunch.Plan.ConfigPath = configPathFor(launch);
  cleanupLaunch.Plan.Owner = owner;
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), options_.CloseBudget);
  const auto& exec = options_.Exec;
  if (auto st = exec.Terminate(ctx, process, cleanupLaunch); !st) {
    cancel();
    return base::Error::Join(startErr, base::Errorf("termination incomplete: %w", st.error()));
  }
  auto cleaned = exec.Cleanup(ctx, process, cleanupLaunch);
  cancel();
  output->Close();
  if (!cleaned) {
    return base::Error::Join(startErr, cleaned.error());
  }
  return startErr;
}

std::string Handle::LastOutput() const {
  std::lock_guard lock(mu);
  return output ? lifecycle::StripMarker(output->String()) : std::string();
}

std::shared_ptr<lifecycle::LineScanner> Handle::LogScanner() const {
  std::lock_guard lock(mu);
  return output ? std::make_shared<lifecycle::LineScanner>(output) : nullptr;
}

lifecycle::Signal Handle::Done() const {
  std::lock_guard lock(mu);
  return process ? process->Done() : lifecycle::Signal::Fired();
}

bool Handle::Exited() const {
  std::lock_guard lock(mu);
  return process && process->Done().HasFired();
}

std::optional<base::Error> Handle::WaitErr() const {
  std::lock_guard lock(mu);
  if (!process) {
    return std::nullopt;
  }
  auto [result, ended] = process->Result();
  return ended ? result.Err : std::nullopt;
}

lifecycle::PreparedLaunch Handle::Prepared() const {
  std::lock_guard lock(mu);
  return launch;
}

base::Result<DiagnosticSummary> Handle::DiagnosticSummary() const {
  std::string path;
  {
    std::lock_guard lock(mu);
    path = CfgPath;
  }
  return ReadDiagnosticSummary(path);
}

base::Result<DiagnosticSummary> DiagnosticSummaryOf(const Handle* handle) {
  if (!handle) {
    return base::Fail("sing-box handle unavailable");
  }
  return handle->DiagnosticSummary();
}

base::Status Handle::CloseErr() {
  std::lock_guard closeLock(closeMu);
  lifecycle::ProcessPtr proc;
  lifecycle::PreparedLaunch l;
  std::shared_ptr<lifecycle::Output> out;
  {
    std::lock_guard lock(mu);
    proc = process;
    l = launch;
    out = output;
    l.Plan.ConfigPath = configPathFor(launch);
  }
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), options_.CloseBudget);
  const auto& exec = options_.Exec;
  if (auto st = exec.Terminate(ctx, proc, l); !st) {
    cancel();
    return st;
  }
  auto cleaned = exec.Cleanup(ctx, proc, l);
  cancel();
  if (!cleaned) {
    return cleaned;
  }
  if (out) {
    out->Close();
  }
  return {};
}

}  // namespace korvane::sbox
