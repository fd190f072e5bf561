// A private desktop for one test: Xvfb, a session bus whose only activatable
// service is xfconf (no accessibility bus, nothing from the machine's own
// session), and on demand an xfce4-panel whose systray plugin is the tray
// host (org.kde.StatusNotifierWatcher). Every file lives in one temporary
// folder (XDG_* point there) and every process ends with the fixture.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "custom/xvfb_server.hpp"
#include "support/devengine_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testsupport {

class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Empty when the session could not start; Error() says why.
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  std::string Display() const { return xvfb_.Display().toStdString(); }
  const std::string& BusAddress() const { return busAddress_; }
  const std::filesystem::path& Dir() const { return dir_.Path(); }

  // The environment a program of this desktop runs with.
  std::map<std::string, std::string> Env() const;

  // Starts the panel and waits until a tray host is registered.
  bool StartTrayHost(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Runs argv in this desktop, waits for it and returns its exit status (or
  // -1) with its output.
  int Run(const std::vector<std::string>& argv, std::string* output = nullptr,
          std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

 private:
  TempDir dir_;
  korvane::testsupport::XvfbServer xvfb_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> panel_;
  std::string busAddress_;
  std::string error_;
};

// Polls check every 50 ms until it answers true or timeout passes.
template <class F>
bool WaitUntil(F check, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace korvane::testsupport
