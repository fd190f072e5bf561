// One run of the proxy engine for one written configuration file: finds or
// writes out the engine, launches it (directly or through the supervisor),
// waits until it is ready and terminates and cleans up on every way out.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "lifecycle/exec.hpp"
#include "lifecycle/gate.hpp"
#include "lifecycle/output.hpp"
#include "lifecycle/scanner.hpp"
#include "lifecycle/signal.hpp"
#include "sbox/config.hpp"
#include "sbox/diagnostics.hpp"
#include "utils/privilege.hpp"

namespace korvane::sbox {

// The seams and limits of a handle; the defaults are the product's.
struct HandleOptions {
  lifecycle::Exec Exec;
  lifecycle::UserIDFunc UserID;              // empty: geteuid
  lifecycle::PickToolFunc PickTool;          // empty: utils::PickPrivilegeTool
  lifecycle::InterfaceLookupFunc Interface;  // empty: the Exec's, else lifecycle::LookupInterface
  utils::LookPathFunc LookPath;              // empty: utils::LookPath
  std::optional<std::span<const unsigned char>> Embedded;  // empty: the build's engine resource
  std::chrono::milliseconds PrivilegedReadiness{120000};
  std::chrono::milliseconds DirectReadiness{8000};
  std::chrono::milliseconds CloseBudget{5000};
};

class Handle {
 public:
  explicit Handle(std::string cfgPath, HandleOptions options = {});
  Handle(std::string cfgPath, sbox::Ports ports, HandleOptions options = {});
  ~Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // The configuration file and its ports; set by the builders. The ports are
  // not consulted here.
  const std::string CfgPath;
  const sbox::Ports Ports;

  // Before Start. Any thread.
  void SetLifecycle(lifecycle::Owner owner, std::string mode);
  // Returns once the engine is ready, or after a failed start was cleaned up.
  // Holds the handle's lock throughout. Any thread, once.
  base::Status Start(const base::Context& ctx);

  // Accessors: any thread; they wait for a Start in progress.
  // The recent output without supervisor markers; empty before Start.
  std::string LastOutput() const;
  // A line reader over the output stream; null before Start.
  std::shared_ptr<lifecycle::LineScanner> LogScanner() const;
  // The process's ended signal; already fired before a launch.
  lifecycle::Signal Done() const;
  bool Exited() const;
  // The wait error once ended; none otherwise.
  std::optional<base::Error> WaitErr() const;
  // The launch prepared by the last Start (its plan's mode, interface, helper).
  lifecycle::PreparedLaunch Prepared() const;
  // Reads the configuration file back for diagnostics.
  base::Result<sbox::DiagnosticSummary> DiagnosticSummary() const;

  // Terminates and cleans up under a fresh deadline. Any thread; serialised.
  base::Status CloseErr();
  void Close() { (void)CloseErr(); }

 private:
  base::Status startLocked(const base::Context& ctx);
  base::Error startCleanupLocked(base::Error startErr);
  std::string configPathFor(const lifecycle::PreparedLaunch& launch) const;

  const HandleOptions options_;
  mutable std::mutex mu;
  std::mutex closeMu;
  lifecycle::ProcessPtr process;
  lifecycle::PreparedLaunch launch;
  std::shared_ptr<lifecycle::Output> output;
  lifecycle::Owner owner;
  std::string mode;
};

// The diagnostics read-back of a handle that may be absent ("sing-box handle
// unavailable").
base::Result<DiagnosticSummary> DiagnosticSummaryOf(const Handle* handle);

// Writes an executable resource to the user cache as "<name>-<16 hex><ext>",
// reusing an identical file. Any thread.
base::Result<std::string> writeOnceVersioned(std::string_view name, std::string_view ext,
                                             std::span<const unsigned char> bytes);
// Into "<cache>/Korvane/bin".
base::Result<std::string> writeEmbedded(std::string_view fileName, std::span<const unsigned char> bytes);
base::Result<std::string> writeEmbeddedIn(const std::string& dir, std::string_view fileName,
                                          std::span<const unsigned char> bytes);

}  // namespace korvane::sbox
