/*
 * Starts the bare window and the program on a private desktop, times their first frames, reads
 * their memory, and turns the samples into a table. Harness::Start prepares the desktop, the frame
 * watch and a refusing local address that each MeasureStart then shares. StartAndMemoryRows calls
 * MeasureStart in alternating order, while InprocRows runs a separate helper and parses the rows
 * it prints. Both give Row values, which FormatTable reduces to medians, ratios and verdicts.
 * Starts must not overlap, since the watch sees the whole screen and cannot tell whose drawing it
 * is.
 */
#include "harness.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>

#include "base/format.hpp"
#include "desktop_session.hpp"
#include "frame_watch.hpp"
#include "proc_stat.hpp"
#include "row_line.hpp"
#include "support/devengine_process.hpp"
#include "window_size.hpp"

namespace korvane::bench {

namespace {

constexpr double kKiBPerMiB = 1024.0;

// The last lines of a program's output, for a failure message.
std::string tail(const std::string& output) {
  constexpr size_t kKeep = 2000;
  return output.size() <= kKeep ? output : "..." + output.substr(output.size() - kKeep);
}

// Finds the line the bare window prints at its first paint. A program that prints none gives no
// value, and so does text that is not a number.
std::optional<long long> firstPaintNs(const std::string& output) {
  const auto at = output.find("first paint ");
  if (at == std::string::npos) return std::nullopt;
  try {
    // 12 is the length of "first paint ", so the parse begins at the digits and stops at the
    // line's end.
    return std::stoll(output.substr(at + 12));
  } catch (...) {
    return std::nullopt;
  }
}

const char* subjectName(Subject subject) { return subject == Subject::Bare ? "bare window" : "program"; }

// Two decimals below 10 and one from there on: 9.5 becomes "9.50" and 12.34 becomes "12.3".
std::string number(double value) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(value < 10 ? 2 : 1) << value;
  return out.str();
}

// Median with the range in brackets: 3, 1 and 2 give "2.00 (1.00-3.00)". A single sample has no
// range and stands alone.
std::string cell(const std::vector<double>& samples) {
  if (samples.empty()) return "-";
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  if (samples.size() == 1) return number(samples.front());
  return number(Median(samples)) + " (" + number(*low) + "-" + number(*high) + ")";
}

}  // namespace

Harness::Harness(Options options) : options_(std::move(options)) {}

// The watch is a client of the desktop's X server, so it is closed while that server still runs.
Harness::~Harness() {
  watch_.reset();
  desktop_.reset();
  if (refusingFd_ >= 0) ::close(refusingFd_);
}

// Builds the parts in the order they depend on each other. The harness owns each part as soon as
// it works, so a later failure releases the earlier ones.
base::Result<std::unique_ptr<Harness>> Harness::Start(const Options& options) {
  auto harness = std::unique_ptr<Harness>(new Harness(options));
  harness->desktop_ = std::make_unique<testsupport::DesktopSession>();
  if (!harness->desktop_->Ok()) return base::Fail("desktop: " + harness->desktop_->Error());
  auto watch = FrameWatch::Open(harness->desktop_->Display());
  if (!watch) return base::Fail(watch.error());
  harness->watch_ = std::move(*watch);

  // The socket is bound but never listens, so connections to its port are refused at once. Keeping
  // it open stops another process from taking the port during the runs.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in address is still 0, which makes the kernel choose one; getsockname writes the
  // chosen port back for the URL.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return base::Fail("cannot bind a loopback port for the refusing origin");
  }
  harness->refusingFd_ = fd;
  harness->refusingOrigin_ = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  return harness;
}

// Gives each start its own home and XDG folders, so nothing stored by one run can change the next.
// Only the program gets the development overrides, which point its requests at the refusing
// address.
std::map<std::string, std::string> Harness::Env(Subject subject, const std::filesystem::path& folders) const {
  auto env = desktop_->Env();
  env["HOME"] = (folders / "home").string();
  env["XDG_CONFIG_HOME"] = (folders / "config").string();
  env["XDG_CACHE_HOME"] = (folders / "cache").string();
  env["XDG_DATA_HOME"] = (folders / "data").string();
  env["XDG_RUNTIME_DIR"] = (folders / "runtime").string();
  if (subject == Subject::Program) {
    env["KORVANE_DEV_BACKEND_URL"] = refusingOrigin_;
    env["KORVANE_DEV_METRICS_URL"] = refusingOrigin_;
    env["KORVANE_DEV_RELEASE_API_BASE"] = refusingOrigin_;
    // The process id keeps this bench's program apart from instances started outside it.
    env["KORVANE_DEV_SINGLE_INSTANCE_ID"] = "net.korvane.bench." + std::to_string(::getpid());
  }
  return env;
}

// One complete start: fresh folders, launch, first frame, idle time, memory, end. A failure on the
// way returns the program's last output with the reason.
base::Result<StartFigures> Harness::MeasureStart(Subject subject) {
  const auto folders = desktop_->Dir() / "starts" / std::to_string(++starts_);
  for (const char* sub : {"home", "config", "cache", "data", "runtime"}) {
    std::filesystem::create_directories(folders / sub);
  }
  // The XDG rules want the runtime folder open to its owner only, while create_directories follows
  // the umask.
  std::filesystem::permissions(folders / "runtime", std::filesystem::perms::owner_all);
  const std::string& executable = subject == Subject::Bare ? options_.bare : options_.program;
  const auto env = Env(subject, folders);

  // Reset makes a round trip to the server, so it comes before the clock starts and is not part of
  // the figure.
  watch_->Reset();
  const auto started = std::chrono::steady_clock::now();
  auto child = testsupport::ChildProcess::Start({executable}, env);
  if (!child) return base::Fail(base::Fmt("%s: cannot start %s", subjectName(subject), executable));
  // The target is the pixel count of a full window, so a frame that covers only part of it does
  // not end the wait.
  const auto frame = watch_->WaitForDrawn(static_cast<long>(kWindowWidth) * kWindowHeight,
                                          options_.frameTimeout, [&] { return child->Running(); });
  if (!frame) {
    return base::Fail(base::Fmt("%s: %s; its output:\n%s", subjectName(subject), frame.error().Message(),
                                tail(child->Output())));
  }
  if (!options_.frames.empty()) {
    std::filesystem::create_directories(options_.frames);
    const auto file =
        options_.frames / base::Fmt("%d-%s.ppm", starts_, subject == Subject::Bare ? "bare" : "program");
    if (auto saved = watch_->SaveDrawn(file); !saved)
      std::cerr << "frame " << file << ": " << saved.error().Message() << "\n";
  }
  StartFigures figures;
  // Uses the time the frame arrived, so saving the picture above does not lengthen the figure.
  figures.firstFrameMs = std::chrono::duration<double, std::milli>(*frame - started).count();

  std::this_thread::sleep_for(options_.idle);
  // A process that has ended but was not yet waited for has no memory lines in /proc, so a missing
  // value is treated as an end while idle.
  const auto rss = ProcStatusKiB(child->Pid(), "VmRSS");
  const auto hwm = ProcStatusKiB(child->Pid(), "VmHWM");
  if (!rss || !hwm || !child->Running()) {
    return base::Fail(
        base::Fmt("%s: ended while idle; its output:\n%s", subjectName(subject), tail(child->Output())));
  }
  figures.idleRssMiB = static_cast<double>(*rss) / kKiBPerMiB;
  figures.peakRssMiB = static_cast<double>(*hwm) / kKiBPerMiB;
  if (const auto painted = firstPaintNs(child->Output())) {
    // On Linux steady_clock reads CLOCK_MONOTONIC, the clock the bare window prints, so the two
    // can be subtracted. A paint at 5,000,000,000 ns and a frame at 5,002,500,000 ns give 2.5 ms.
    const auto frameNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(frame->time_since_epoch()).count();
    figures.paintToFrameMs = static_cast<double>(frameNs - *painted) / 1e6;
  }

  // The program has to be gone before the next start, or its drawing would be counted as the next
  // one's.
  child->Signal(SIGTERM);
  if (!child->Wait(std::chrono::seconds(15))) {
    std::cerr << subjectName(subject) << ": did not end within 15 s of SIGTERM; killed\n";
  }
  std::error_code ignored;
  // Leftover folders do not spoil the figures, so an error here is dropped. The next start uses a
  // new number anyway.
  std::filesystem::remove_all(folders, ignored);
  return figures;
}

// Collects the samples for both subjects into rows that put them side by side. One failed start
// ends the whole series, so a table never rests on fewer samples than were asked for.
base::Result<std::vector<Row>> StartAndMemoryRows(Harness& harness) {
  const auto& options = harness.Opts();
  // The fourth field is the highest accepted ratio of program to bare window; the last is an
  // absolute limit, unused here.
  Row start{"Start to first frame, no stored session (ms)", {}, {}, 1.3, std::nullopt};
  Row idle{
      base::Fmt("Resident memory, shown and idle %d s (MiB)", static_cast<int>(options.idle.count() / 1000)),
      {},
      {},
      1.5,
      std::nullopt};
  // Whole seconds would round a short idle time down, so 500 ms would be labelled "0 s".
  if (options.idle < std::chrono::seconds(1)) {
    idle.name =
        base::Fmt("Resident memory, shown and idle %d ms (MiB)", static_cast<int>(options.idle.count()));
  }
  Row peak{"Peak resident memory up to then (MiB)", {}, {}, std::nullopt, std::nullopt};
  Row lag{"Frame seen after the program's own first paint (ms)", {}, {}, std::nullopt, std::nullopt};

  const int total = options.warmup + options.iterations;
  for (int i = 0; i < total; ++i) {
    // Alternate the order so that neither program always runs on a machine
    // the other has just warmed up.
    const bool bareFirst = i % 2 == 0;
    // Round 0 runs the bare window first, round 1 the program, round 2 the bare window again.
    for (const Subject subject :
         {bareFirst ? Subject::Bare : Subject::Program, bareFirst ? Subject::Program : Subject::Bare}) {
      auto figures = harness.MeasureStart(subject);
      if (!figures) return base::Fail(figures.error());
      std::cerr << (i < options.warmup ? "warm-up " : "run ")
                << (i < options.warmup ? i + 1 : i - options.warmup + 1) << " " << subjectName(subject)
                << ": first frame " << number(figures->firstFrameMs) << " ms, idle "
                << number(figures->idleRssMiB) << " MiB, peak " << number(figures->peakRssMiB) << " MiB\n";
      // Warm-up starts are measured and logged like the others, and a failure in one still counts,
      // but their figures are left out.
      if (i < options.warmup) continue;
      const bool bare = subject == Subject::Bare;
      (bare ? start.bare : start.program).push_back(figures->firstFrameMs);
      (bare ? idle.bare : idle.program).push_back(figures->idleRssMiB);
      (bare ? peak.bare : peak.program).push_back(figures->peakRssMiB);
      if (figures->paintToFrameMs) (bare ? lag.bare : lag.program).push_back(*figures->paintToFrameMs);
    }
  }
  std::vector<Row> rows{start, idle, peak};
  // Without a reported paint time there is nothing to show, so the row is left out instead of
  // standing empty.
  if (!lag.bare.empty() || !lag.program.empty()) rows.push_back(lag);
  return rows;
}

// Runs the helper three times, one after the other, and gathers the rows from its output. These
// rows have no bare window samples, so only an absolute goal can apply to them.
base::Result<std::vector<Row>> InprocRows(Harness& harness) {
  const auto& options = harness.Opts();
  std::vector<Row> rows;
  const std::vector<std::vector<std::string>> runs{
      {options.inproc, "ui", "--samples", std::to_string(options.samples)},
      {options.inproc, "connect", "--cycles", std::to_string(options.cycles)},
      {options.inproc, "program", "--program", options.program, "--idle-s",
       std::to_string(options.cpuIdleSeconds), "--clicks", std::to_string(options.clicks)}};
  for (const auto& argv : runs) {
    std::cerr << "in-process rows: " << argv[1] << "\n";
    auto child = testsupport::ChildProcess::Start(argv);
    if (!child) return base::Fail("cannot start " + options.inproc);
    const auto status = child->Wait(std::chrono::minutes(30));  // anti-hang bound
    const std::string output = child->Output();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      // No status means the helper is still running after the limit. It is killed and then waited
      // for, and the message uses the output read before that.
      if (!status) {
        child->Signal(SIGKILL);
        child->Wait(std::chrono::seconds(10));
      }
      return base::Fail(base::Fmt("in-process %s rows failed; its output:\n%s", argv[1], tail(output)));
    }
    std::istringstream lines(output);
    const size_t before = rows.size();
    for (std::string line; std::getline(lines, line);) {
      // Lines that are not rows are skipped, so the helper may print other text as well.
      if (auto parsed = ParseRowLine(line))
        rows.push_back({parsed->name, {}, std::move(parsed->samples), std::nullopt, parsed->goalMax});
    }
    // A run that exits with success but prints no row is an error; otherwise its part of the table
    // would just be absent.
    if (rows.size() == before) return base::Fail(base::Fmt("in-process %s rows printed no row", argv[1]));
  }
  return rows;
}

// Works on its own copy, so the caller's samples keep their order. 4, 1, 3 and 2 give 2.5, the
// mean of the middle two. No samples give 0, which callers have to tell apart from a real zero.
double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t mid = samples.size() / 2;
  return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

std::string FormatTable(const std::vector<Row>& rows) {
  std::ostringstream out;
  out << "| Row | Bare window | Korvane | Ratio | Goal | Met |\n";
  out << "|---|---|---|---|---|---|\n";
  for (const Row& row : rows) {
    std::string ratio = "-", goal = "-", met = "-";
    // A ratio needs samples on both sides and a median above zero to divide by; otherwise the cell
    // stays "-".
    if (!row.bare.empty() && !row.program.empty() && Median(row.bare) > 0) {
      const double r = Median(row.program) / Median(row.bare);
      ratio = number(r) + "x";
      if (row.goalRatio) {
        goal = "<= " + number(*row.goalRatio) + "x";
        // Compares the unrounded ratio, so 1.304 against a goal of 1.3 prints as "1.30x" and is
        // still "no".
        met = r <= *row.goalRatio ? "yes" : "no";
      }
    }
    // An absolute limit is judged on the program's median alone and, if a row had both kinds of
    // goal, would replace the ratio's verdict.
    if (row.goalMax && !row.program.empty()) {
      goal = "<= " + number(*row.goalMax);
      met = Median(row.program) <= *row.goalMax ? "yes" : "no";
    }
    out << "| " << row.name << " | " << cell(row.bare) << " | " << cell(row.program) << " | " << ratio
        << " | " << goal << " | " << met << " |\n";
  }
  return out.str();
}

}  // namespace korvane::bench
