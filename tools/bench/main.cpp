// korvane-bench: start, memory (and later CPU and connect) figures of the
// built program against a bare Qt window of the same size. See README.md.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "buildinfo/settings.hpp"
#include "harness.hpp"

namespace {

constexpr const char* kUsage =
    "usage: korvane-bench [--iterations N] [--warmup N] [--idle-ms N] [--quick]\n"
    "                     [--samples N] [--cycles N] [--cpu-idle-s N] [--clicks N]\n"
    "                     [--program PATH] [--bare PATH] [--inproc PATH] [--frames DIR]\n"
    "  --quick   one start of each, no warm-up, 500 ms idle, 3 samples and cycles\n"
    "            (a check of the harness)\n"
    "  --samples timed runs of each in-process UI step (30)\n"
    "  --cycles  connect/disconnect cycles through the connection flow (200)\n"
    "  --cpu-idle-s  the whole program connected and idle while its CPU is read (60)\n"
    "  --clicks  the whole program's connects from its tray menu (5)\n"
    "  --frames  save each first frame as DIR/<start>-<bare|program>.ppm\n";

// A count is accepted only when the whole text is a number from minimum to 100000. *out is written
// on success alone, so the caller's value stays as it was after false.
bool parseCount(const char* text, int minimum, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // strtol leaves end at the first character it can't use, so "12x" fails on *end, and a number
  // too big for a long comes back as LONG_MAX and fails the upper limit. The test of text[0] is
  // needed because an empty text would otherwise read as 0, which --warmup and --idle-ms accept.
  if (!text[0] || *end || value < minimum || value > 100000) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

// Arguments are settled first, then the build check, then the harness. The exit code is 2 for bad
// arguments, 1 when the bench can't run or a group fails, and 0 once the table is printed.
int main(int argc, char** argv) {
  korvane::bench::Options options;
  options.program = KORVANE_BENCH_PROGRAM;
  options.bare = KORVANE_BENCH_BARE;
  options.inproc = KORVANE_BENCH_INPROC;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Null for the last argument, so an option that lacks its value matches no branch and ends in
    // the usage text, as does one whose count is refused.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    int count = 0;
    if (arg == "--quick") {
      // Set at its place in the argument order: "--quick --samples 10" takes 10 samples, while
      // "--samples 10 --quick" takes 3.
      options.iterations = 1;
      options.warmup = 0;
      options.idle = std::chrono::milliseconds(500);
      options.samples = 3;
      options.cycles = 3;
      options.cpuIdleSeconds = 2;
      options.clicks = 1;
    } else if (arg == "--cpu-idle-s" && value && parseCount(value, 1, &count)) {
      options.cpuIdleSeconds = count;
      // Steps over the value, which the loop would otherwise read as the next option.
      ++i;
    } else if (arg == "--clicks" && value && parseCount(value, 1, &count)) {
      options.clicks = count;
      ++i;
    } else if (arg == "--samples" && value && parseCount(value, 1, &count)) {
      options.samples = count;
      ++i;
    } else if (arg == "--cycles" && value && parseCount(value, 1, &count)) {
      options.cycles = count;
      ++i;
    } else if (arg == "--inproc" && value) {
      options.inproc = value;
      ++i;
    } else if (arg == "--iterations" && value && parseCount(value, 1, &count)) {
      options.iterations = count;
      ++i;
    } else if (arg == "--warmup" && value && parseCount(value, 0, &count)) {
      // Zero is valid here and for --idle-ms; the other counts start at 1.
      options.warmup = count;
      ++i;
    } else if (arg == "--idle-ms" && value && parseCount(value, 0, &count)) {
      options.idle = std::chrono::milliseconds(count);
      ++i;
    } else if (arg == "--program" && value) {
      options.program = value;
      ++i;
    } else if (arg == "--frames" && value) {
      options.frames = value;
      ++i;
    } else if (arg == "--bare" && value) {
      options.bare = value;
      ++i;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  // Without the overrides the program would reach its compiled origins.
  if (!korvane::buildinfo::DevelopmentOverridesAllowed()) {
    std::cerr
        << "korvane-bench: this build ignores the KORVANE_DEV_* variables, so the program would contact "
           "its compiled origins; configure with -DKORVANE_DEV_OVERRIDES=ON\n";
    return 1;
  }

  auto harness = korvane::bench::Harness::Start(options);
  if (!harness) {
    std::cerr << "korvane-bench: " << harness.error().Message() << "\n";
    return 1;
  }
  const std::vector<korvane::bench::RowGroup> groups{korvane::bench::StartAndMemoryRows,
                                                     korvane::bench::InprocRows};
  std::vector<korvane::bench::Row> rows;
  for (const auto& group : groups) {
    // The groups run one after the other on the same harness, and their order is the order of the
    // rows in the table.
    auto more = group(**harness);
    if (!more) {
      std::cerr << "korvane-bench: " << more.error().Message() << "\n";
      // A failed group ends the run before anything reaches standard output, so a partial table is
      // never printed.
      return 1;
    }
    rows.insert(rows.end(), more->begin(), more->end());
  }
  std::cout << "Korvane bench: " << options.iterations << " start(s) of each, alternating, after "
            << options.warmup << " warm-up start(s); in-process rows: " << options.samples
            << " samples of each UI step, " << options.cycles << " connect cycles; the whole program idle "
            << options.cpuIdleSeconds << " s after " << options.clicks
            << " connect(s); figures are median (min-max)\n\n"
            << korvane::bench::FormatTable(rows);
  return 0;
}
