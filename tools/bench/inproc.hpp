// korvane-bench-inproc: the rows measured inside one process, against the
// program's own libraries, on a private desktop of its own. korvane-bench
// runs it once per group and reads its row lines (row_line.hpp).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "row_line.hpp"

namespace korvane::bench {

struct InprocOptions {
  int samples = 30;      // timed runs of each UI step (a statistics tick gets ten times as many)
  int cycles = 200;      // connect/disconnect cycles through the connection flow
  std::string program;   // the built program
  int idleSeconds = 60;  // connected and idle while its CPU time is read
  int clicks = 5;        // connects from the tray menu
};

// A statistics tick, the 1,000-server subscription, the metrics parse and
// the pricing rebuild. Needs a QApplication on a display with a tray host.
base::Result<std::vector<RowLine>> UIRows(const InprocOptions& options);

// The connection flow's connect, split into the client's own share and the
// steps that are not its own, and the resident memory over the cycles.
// Needs a QApplication; sets up the engine's environment itself.
base::Result<std::vector<RowLine>> ConnectRows(const InprocOptions& options);

// The built program on the desktop with its tray host: click to connected
// from the tray menu, and its CPU share connected and idle.
base::Result<std::vector<RowLine>> ProgramRows(const InprocOptions& options);

// Runs step count times, each timed on its own; milliseconds.
std::vector<double> TimeEach(int count, const std::function<void()>& step);

// Milliseconds between two moments.
double Ms(std::chrono::steady_clock::duration d);

// The event loop's pending events, delivered until none is left (bounded).
void DrainEvents();

}  // namespace korvane::bench
