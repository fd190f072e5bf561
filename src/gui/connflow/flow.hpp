// The connection flow behind the power button and the tray: the checks of a
// connect, the reachability probe, the engine start, the statistics poll, the
// chat presence, and the way back to idle after a disconnect, a failure, an
// engine that ends by itself, a log-out or a quit. It owns no widget: the
// dashboard and the tray render what the observer is told.
//
// Threads: every blocking step (probe, engine start and stop, presence,
// statistics reads, preference writes) runs on the flow's own tasks. The
// observer and every `done` callback run on the UI thread through the
// dispatcher, in the order the flow posted them. The flow's own lock is held
// only for bookkeeping, never across a blocking step, so the UI thread may
// call Connect, Disconnect and Cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "engine/manager.hpp"
#include "engine/mode.hpp"
#include "gui/app/conn_state.hpp"
#include "gui/app/preferences.hpp"
#include "gui/app/server_selection.hpp"
#include "gui/traffic/fetch.hpp"

namespace korvane::connflow {

// "app vpn apps list is empty", compared with Error::Is.
const base::Error& ErrAppListEmpty();
// "sing-box exited right after it started": a start whose engine ended
// before the connection was reported.
const base::Error& ErrEndedAtStart();

// The status text under the power button for a state, and its colour (idle
// is drawn opaque until the first connection; the page does that itself).
struct StatusLook {
  std::string_view key;  // "ui.status.inactive", ...
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};
StatusLook statusLook(app::ConnState state);

// A dialog the flow asks for.
struct Dialog {
  enum class Kind { Info, Error };
  Kind kind = Kind::Info;
  std::string title;  // empty for Error: the toolkit's own error title
  std::string text;
};

// Told on the UI thread, never on a flow task.
class Observer {
 public:
  virtual ~Observer() = default;
  // The state moved; the button, tray, status text, drop-down, mode buttons
  // and DNS controls follow it.
  virtual void OnState(app::ConnState state) = 0;
  // One statistics reading of the running connection.
  virtual void OnStats(const traffic::TrafficStats& stats) = 0;
  // The statistics stopped: the totals and the chart go back to zero.
  virtual void OnStatsReset() = 0;
  virtual void OnDialog(const Dialog& dialog) = 0;
};

// Queues fn on the UI thread and returns at once; never runs it inline.
using Dispatch = std::function<void(std::function<void()>)>;
// The chat presence's two lines; may block (it runs on a flow task).
using PresenceFunc = std::function<void(const std::string& state, const std::string& details)>;
// The result of one Connect, Disconnect or Cancel, on the UI thread.
using Done = std::function<void(const base::Status&)>;

// The fixed steps of a connect that are not the client's own work.
enum class ConnectStep { Probe, Settle };
// Told on the flow task as a connect begins (true) and ends (false) a step;
// for measurements, so it must not block.
using StepFunc = std::function<void(ConnectStep step, bool begins)>;

struct FlowOptions {
  engine::Manager* Engine = nullptr;          // required; outlives the flow
  app::ServerSelection* Selection = nullptr;  // required; outlives the flow
  // The stored DNS choice, fallback and App VPN list at each connect, and
  // the last connected server; none: the engine keeps its settings, no App
  // VPN list, nothing saved.
  app::Preferences* Prefs = nullptr;
  // The signed-in account's name, read on a flow task after a connect.
  std::function<std::string()> AccountName;
  int HTTPPort = 0;  // the dashboard's local ports; 0 = any free port
  int SOCKSPort = 0;
  Dispatch Post;          // empty: app::UI
  PresenceFunc Presence;  // empty: discord::setActivity
  StepFunc OnStep;        // empty: none
  std::chrono::milliseconds ProbeTimeout{4000};
  std::chrono::milliseconds StatsPeriod{1000};
};

class ConnectionFlow {
 public:
  // observer outlives the flow. Any thread.
  ConnectionFlow(FlowOptions options, Observer& observer);
  // Shutdown.
  ~ConnectionFlow();
  ConnectionFlow(const ConnectionFlow&) = delete;
  ConnectionFlow& operator=(const ConnectionFlow&) = delete;

  // Connects the selected server in mode on a flow task and returns at once.
  // requestedID is the server the caller saw selected (empty: no check).
  // Refused without a dialog: not idle, the selection changed; with a
  // dialog: no server selected, App VPN without programs, an unreachable
  // server, an engine that fails to start. An engine that ends before the
  // connection is reported gives ErrEndedAtStart without a dialog; a connect
  // cancelled by Cancel or Shutdown ends quietly with the cancellation
  // error. done comes after the observer has been told the state. Any thread.
  void Connect(std::string requestedID, engine::Mode mode, Done done = {});

  // From connected only: moves to disconnecting at once and stops the engine
  // on a flow task, then idle. False (and done never called) in any other
  // state. Any thread, the UI thread included.
  bool Disconnect(Done done = {});

  // Log-out: stops a connect in progress or a connection without a dialog;
  // done gets success once the state is idle again, or an error after 5 s.
  // Any thread.
  void Cancel(Done done = {});

  // Quit: stops the engine and any connect in progress, then joins the
  // flow's tasks, waiting at most bound; nothing reaches the observer
  // afterwards. Blocks: a non-UI thread, or the UI thread after its event
  // loop has ended. A second call does nothing.
  void Shutdown(std::chrono::milliseconds bound = std::chrono::seconds(5));

  // The selection's state. Any thread.
  app::ConnState State() const;

  struct Shared;  // internal

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace korvane::connflow
