// The benchmark harness: a private desktop (Xvfb, a session bus with no
// services of the machine's own, fresh home and XDG folders for every start),
// the programs started on it one after the other, and the table of figures.
// Each group of rows is a function of the harness and the options, so later
// rows are added as more such functions.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::testsupport {
class DesktopSession;
}

namespace korvane::bench {

class FrameWatch;

struct Options {
  int iterations = 10;                            // starts of each program, alternating the two
  int warmup = 1;                                 // starts of each before those, not counted
  std::chrono::milliseconds idle{2000};           // shown and idle before memory is read
  std::chrono::milliseconds frameTimeout{60000};  // bound on waiting for a first frame
  std::string program;                            // the product executable
  std::string bare;                               // the bare window executable
  std::string inproc;                             // the in-process bench executable
  int samples = 30;                               // timed runs of each in-process UI step
  int cycles = 200;                               // connect/disconnect cycles through the flow
  int cpuIdleSeconds = 60;                        // the whole program connected and idle
  int clicks = 5;                                 // the whole program's connects from its tray
  std::filesystem::path frames;                   // when set, each first frame is saved there
};

// Which of the two a figure belongs to.
enum class Subject { Bare, Program };

// One line of the table: samples of the bare window and of the program, and
// the goal for the program's median over the bare window's, or for the
// program's median itself, if there is one.
struct Row {
  std::string name;
  std::vector<double> bare;
  std::vector<double> program;
  std::optional<double> goalRatio;
  std::optional<double> goalMax;
};

// What one start of a program showed.
struct StartFigures {
  double firstFrameMs = 0;  // exec to the first complete frame on the X server
  double idleRssMiB = 0;    // VmRSS, shown and idle for Options::idle
  double peakRssMiB = 0;    // VmHWM at the same moment
  // The bare window prints the moment of its own first paint: how long after
  // it the frame was seen (the detection's own delay).
  std::optional<double> paintToFrameMs;
};

class Harness {
 public:
  // Starts the desktop; fails when Xvfb, the bus or the frame watch do not.
  static base::Result<std::unique_ptr<Harness>> Start(const Options& options);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  const Options& Opts() const { return options_; }

  // Starts one program on fresh folders, waits for its first complete frame,
  // lets it idle, reads its memory and ends it.
  base::Result<StartFigures> MeasureStart(Subject subject);

  // The environment of a start: the desktop's, fresh folders, and for the
  // program origins on a loopback port that refuses and an identifier of its
  // own, so nothing leaves the machine and no other instance is signalled.
  std::map<std::string, std::string> Env(Subject subject, const std::filesystem::path& folders) const;

 private:
  explicit Harness(Options options);

  Options options_;
  std::unique_ptr<testsupport::DesktopSession> desktop_;
  std::unique_ptr<FrameWatch> watch_;
  int refusingFd_ = -1;  // bound, never listening: connections are refused
  std::string refusingOrigin_;
  int starts_ = 0;
};

// A group of rows; a failure ends the run with its message.
using RowGroup = std::function<base::Result<std::vector<Row>>(Harness&)>;

// Start to first frame, idle and peak memory, over the options' iterations,
// alternating the order of the two programs from one iteration to the next.
base::Result<std::vector<Row>> StartAndMemoryRows(Harness& harness);

// The in-process rows (inproc.hpp): the UI steps, then the connect through
// the connection flow and the memory over the connect/disconnect cycles.
base::Result<std::vector<Row>> InprocRows(Harness& harness);

double Median(std::vector<double> samples);

// A Markdown table: one line per row with both medians and their ranges, the
// ratio of the medians, the goal and whether it is met.
std::string FormatTable(const std::vector<Row>& rows);

}  // namespace korvane::bench
