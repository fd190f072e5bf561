// The single owner of the client's connection: starts the engine for a share
// link in a mode, applies and removes the desktop effects, copies the
// engine's log, notices its end and recovers a TUN run whose network stack
// fails by restarting it on the next stack.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "engine/mode.hpp"
#include "sbox/handle.hpp"

namespace korvane::engine {

// Called on a manager task when a started connection ends by itself or its
// TUN recovery fails, at most once per connection; none after exit status 0.
// The caller hands its work on to its own thread.
using ExitFunc = std::function<void(const std::optional<base::Error>&)>;

// A free local port, as the system hands them out.
using PortPicker = std::function<base::Result<int>()>;

struct ManagerOptions {
  // The seams and limits of every engine run; the defaults are the product's.
  sbox::HandleOptions Handle;
  // Empty: a port the system assigns on 127.0.0.1.
  PortPicker PickPort;
};

// What the window shows of the connection, as of the last start, stop or end
// that completed; a start in progress is not visible until it has finished.
struct RunSnapshot {
  bool Running = false;
  engine::Mode Mode = engine::Mode::Proxy;
  int HTTPPort = 0;
  int SOCKSPort = 0;
  int StatsPort = 0;  // 0 when nothing runs
  std::string StatsSecret;
};

class Manager {
 public:
  Manager();
  explicit Manager(ManagerOptions options);
  // Stops the connection, then cancels the manager's tasks and waits
  // (boundedly) for them.
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Connects link; ports of 0 mean any free port. Returns once the engine is
  // ready or the attempt was rolled back. Any thread but the UI thread.
  base::Status Start(const std::string& link, int httpPort, int socksPort, Mode mode, ExitFunc onExit = {});
  // Disconnects whatever runs or is starting, and returns once it is cleaned
  // up. Any thread but the UI thread.
  void Stop();

  // Never waits for a start or stop in progress. Any thread, the UI thread
  // included.
  RunSnapshot Snapshot() const;
  // "127.0.0.1:<port>" of the statistics endpoint while an engine runs, else
  // empty. Same threading as Snapshot.
  std::string StatsAddr() const;
  // The secret the statistics endpoint of the running engine expects, else
  // empty. Same threading as Snapshot.
  std::string StatsSecret() const;

  // Stored at once, for the next start (a start in progress keeps what it
  // read). Any thread, the UI thread included.
  void SetTunDNSFallback(bool enabled);
  void SetTunCustomDNS(const std::vector<std::string>& servers);
  void SetTunIncludeApps(const std::vector<std::string>& apps);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace korvane::engine
