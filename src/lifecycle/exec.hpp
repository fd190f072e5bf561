// Launching the engine (directly or through a privilege tool and the
// supervisor), waiting for a TUN run's interface, and terminating and cleaning
// up only the process of the attempt named in the plan.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "lifecycle/gate.hpp"
#include "lifecycle/output.hpp"
#include "lifecycle/signal.hpp"

namespace korvane::lifecycle {

struct Command {
  std::string Path;
  std::vector<std::string> Args;  // without the program name
  std::vector<std::string> Env;   // name=value; empty inherits the client's
  std::string Dir;                // empty inherits
};

// Only TUNInterface is consulted; the addresses are carried empty.
struct ReadinessTarget {
  std::string HTTPAddress;
  std::string SOCKSAddress;
  std::string StatsAddress;
  std::string TUNInterface;
};

struct Plan {
  lifecycle::Owner Owner;
  std::string Mode;  // "proxy", "tun" or "app_vpn"; recorded only
  lifecycle::Command Command;
  std::string ConfigPath;  // removed by Cleanup; may be empty
  bool RequiresPrivilege = false;
  ReadinessTarget Readiness;
};

struct PreparedLaunch {
  lifecycle::Plan Plan;
  std::string Helper;  // "pkexec", "sudo", "doas", or empty for the client's own rights
};

struct ExitResult {
  int Code = 0;                    // exit status, or -1 for a signal or no status
  std::optional<base::Error> Err;  // none for status 0: "exit status 2", "signal: killed"
};

// A launched process.
class Process {
 public:
  virtual ~Process() = default;
  // Fires once the process has ended and its result is stored. Any thread.
  virtual Signal Done() const = 0;
  virtual lifecycle::Owner Owner() const = 0;
  // The result and true once ended; a zero result and false before. Any thread.
  virtual std::pair<ExitResult, bool> Result() const = 0;
};

using ProcessPtr = std::shared_ptr<Process>;

// The effective user id.
using UserIDFunc = std::function<std::uint32_t()>;
// The first privilege tool on the search path.
using PickToolFunc = std::function<base::Result<std::string>()>;
// Succeeds when a network interface of that name exists.
using InterfaceLookupFunc = std::function<base::Status(const std::string&)>;

// The hidden first argument of the supervisor role.
inline constexpr const char* kSupervisorFlag = "--korvane-process-supervisor";
// Written by the supervisor once the engine has been started.
inline constexpr const char* kSupervisorMarker = "__KORVANE_INTERNAL_SUPERVISOR_STARTED__";

// Text with every supervisor marker removed.
std::string StripMarker(std::string text);

// A program name with a slash as it is; otherwise its full path from the
// absolute search-path entries, or empty when not found.
std::string resolveProgram(const std::string& name);

// The real interface lookup (by name, in this thread's network namespace).
base::Status LookupInterface(const std::string& name);

base::Result<PreparedLaunch> prepareLinux(const base::Context& ctx, const UserIDFunc& euid,
                                          const PickToolFunc& pickTool,
                                          const InterfaceLookupFunc& lookupInterface, const Plan& plan);

// The seams and limits of the launch layer; the defaults are the product's.
struct ExecOptions {
  // The client's own executable, started again in the supervisor role.
  std::function<base::Result<std::string>()> SelfExecutable;  // empty: /proc/self/exe
  InterfaceLookupFunc Interface;                              // empty: LookupInterface
  std::chrono::milliseconds MarkerLimit{8000};                // interface time limit after the marker
  std::chrono::milliseconds PollInterval{200};                // readiness poll tick
  std::chrono::milliseconds KillGrace{150};                   // SIGTERM to SIGKILL
  std::chrono::milliseconds OutputGrace{1000};                // output drain after the end
  std::chrono::milliseconds WatcherBudget{5000};              // termination on a cancelled launch
};

// Stateless apart from its options. All methods: any thread.
class Exec {
 public:
  Exec() = default;
  explicit Exec(ExecOptions options) : options_(std::move(options)) {}

  // ctx bounds the process's whole life: cancelling it terminates the process.
  // The output of Output type is closed when the process ends.
  base::Result<ProcessPtr> Launch(const base::Context& ctx, std::shared_ptr<Writer> output,
                                  const PreparedLaunch& launch) const;
  // Returns when the engine is ready; ctx's deadline is the readiness limit.
  base::Status Wait(const base::Context& ctx, const ProcessPtr& process, const PreparedLaunch& launch) const;
  // ctx's deadline bounds the whole termination. process may be null.
  base::Status Terminate(const base::Context& ctx, const ProcessPtr& process,
                         const PreparedLaunch& launch) const;
  // Removes the configuration file of an ended process (or with none).
  base::Status Cleanup(const base::Context& ctx, const ProcessPtr& process,
                       const PreparedLaunch& launch) const;

  const ExecOptions& Options() const { return options_; }

 private:
  ExecOptions options_;
};

}  // namespace korvane::lifecycle
