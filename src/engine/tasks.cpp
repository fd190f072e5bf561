// The per-run tasks: the log pump, the exit watcher and the late rollback.
#include <algorithm>
#include <cctype>

#include "base/log.hpp"
#include "engine/manager_state.hpp"
#include "lifecycle/exec.hpp"

namespace korvane::engine {
namespace {

bool containsFolded(std::string_view text, std::string_view needle) {
  auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

void startLogPump(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                  const std::shared_ptr<sbox::Handle>& handle, const RunRequest& request,
                  lifecycle::Signal logDone) {
  auto scanner = handle->LogScanner();
  if (!scanner) {
    logDone.Fire();
    return;
  }
  spawn(self, [self, attempt, scanner, request, logDone] {
    bool fallbackTried = false;
    while (auto line = scanner->Next()) {
      if (line->find(lifecycle::kSupervisorMarker) != std::string::npos) continue;
      if (containsFolded(*line, "deprecated")) continue;
      base::Log("%s", *line);
      if (request.mode != Mode::TUN || fallbackTried || !containsFolded(*line, "read tun: not pollable"))
        continue;
      fallbackTried = true;
      std::lock_guard lock(self->mu);
      if (self->active != attempt || attempt->Context().Done()) continue;
      self->recoveringTun = true;
      spawn(self, [self, attempt, request] { recoverTunNotPollable(self, attempt, request); });
    }
    logDone.Fire();
  });
}

void startExitWatcher(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                      const std::shared_ptr<sbox::Handle>& handle, lifecycle::Signal logDone,
                      ExitFunc onExit) {
  spawn(self, [self, attempt, handle, logDone, onExit] {
    handle->Done().Wait();
    logDone.Wait();
    {
      std::lock_guard lock(self->mu);
      if (self->active == attempt && self->recoveringTun) return;
    }
    const std::optional<base::Error> waitErr = handle->WaitErr();
    if (waitErr) base::Log("[sing-box exited] err=%v", *waitErr);
    if (const std::string last = trimmed(handle->LastOutput()); !last.empty()) {
      base::Log("[sing-box output]\n%s", last);
    }
    auto st = self->gate.Finish(
        attempt, [self, attempt] { return finishAttempt(self, attempt); },
        [onExit, waitErr] {
          if (onExit) onExit(waitErr);
        });
    if (!st) base::Log("[cleanup incomplete] %v", st.error());
  });
}

void startLateRollback(const StatePtr& self, const lifecycle::AttemptPtr& attempt,
                       const std::shared_ptr<sbox::Handle>& handle, std::function<void()> report) {
  spawn(self, [self, attempt, handle, report = std::move(report)] {
    handle->Done().Wait();
    auto st = self->gate.Finish(
        attempt, [self, attempt] { return finishAttempt(self, attempt); }, report);
    if (!st) base::Log("[late rollback incomplete] %v", st.error());
  });
}

}  // namespace korvane::engine
