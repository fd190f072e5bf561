// The benchmark's harness, run once in its quick mode on a private desktop.
// Nothing here looks at how fast or small the programs are; it checks that
// a run yields figures at all and that a failed start is reported.
#include <sys/wait.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buildinfo/settings.hpp"
#include "support/devengine_process.hpp"

namespace {

using korvane::testsupport::ChildProcess;

// A status of -1 stands for a run that did not start, did not end in time or was ended by a
// signal, so it cannot be mistaken for an exit code.
struct BenchRun {
  int status = -1;
  std::string output;
};

// Runs the bench with --quick in front of the extra arguments and waits for it to end. A failed
// start comes back as status -1 with empty output.
BenchRun runBench(const std::vector<std::string>& extra) {
  std::vector<std::string> argv{KORVANE_BENCH_EXE, "--quick"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto child = ChildProcess::Start(argv);
  if (!child) return {};
  const auto status = child->Wait(std::chrono::seconds(240));  // anti-hang bound
  BenchRun run;
  // Taken whether or not the wait gave a status, so the assertions can print what a stuck run had
  // written.
  run.output = child->Output();
  if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
  return run;
}

// The cells of the table line whose first cell starts with name.
std::vector<std::string> cells(const std::string& output, const std::string& name) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 matches only at the start of the line, which makes name a prefix. Rows
    // whose names end in a changing part, such as the idle time, are still found.
    if (line.rfind("| " + name, 0) != 0) continue;
    std::vector<std::string> found;
    // The leading bar is cut off first. "| A | 1.0 | - |" then gives "A", "1.0" and "-", because
    // getline yields no empty part after the closing bar. The six columns become indexes 0 to 5:
    // name, bare window, program, ratio, goal, met.
    std::istringstream parts(line.substr(1));
    for (std::string part; std::getline(parts, part, '|');) {
      const auto first = part.find_first_not_of(' ');
      const auto last = part.find_last_not_of(' ');
      found.push_back(first == std::string::npos ? "" : part.substr(first, last - first + 1));
    }
    return found;
  }
  // No matching row gives an empty list, which the size assertions in the tests turn into a
  // failure before any cell is indexed.
  return {};
}

// The leading number of a cell ("12.5 (11.0-14.2)"), if it has one.
std::optional<double> figure(const std::string& text) {
  // stod stops at the first character that is not part of the number, so "1.25x" gives 1.25. It
  // throws on "-", the mark of an empty cell, and that becomes no value.
  try {
    size_t used = 0;
    const double value = std::stod(text, &used);
    if (used > 0) return value;
  } catch (...) {
  }
  return std::nullopt;
}

// Folds a missing figure and one that is zero or negative into -1, so a single EXPECT_GT covers
// both.
double positive(const std::string& text) {
  const auto value = figure(text);
  return value && *value > 0 ? *value : -1;
}

TEST(BenchHarness, QuickRunMeasuresBothProgramsAndComparesThem) {
  if (!korvane::buildinfo::DevelopmentOverridesAllowed())
    GTEST_SKIP() << "the bench needs KORVANE_DEV_OVERRIDES";
  const BenchRun run = runBench({});
  // Everything below reads the table, which means nothing unless the run succeeded, so this one
  // stops the test.
  ASSERT_EQ(run.status, 0) << run.output;
  for (const std::string row : {"Start to first frame", "Resident memory, shown and idle"}) {
    const auto row_cells = cells(run.output, row);
    ASSERT_EQ(row_cells.size(), 6u) << row << "\n" << run.output;
    EXPECT_GT(positive(row_cells[1]), 0) << row << ": bare window " << row_cells[1];
    EXPECT_GT(positive(row_cells[2]), 0) << row << ": program " << row_cells[2];
    EXPECT_GT(positive(row_cells[3]), 0) << row << ": ratio " << row_cells[3];
    // Either verdict passes. Only a "-" fails, since it would mean that the ratio could not be
    // compared with its goal.
    EXPECT_TRUE(row_cells[5] == "yes" || row_cells[5] == "no") << row << ": met " << row_cells[5];
  }
  // The bare window reports its own first paint, which the frame follows.
  const auto lag = cells(run.output, "Frame seen after");
  ASSERT_EQ(lag.size(), 6u) << run.output;
  // stod throws on "-", which GoogleTest reports as a failure, so the bare window must have
  // printed its paint time.
  EXPECT_GE(std::stod(lag[1]), 0) << run.output;

  // The program's own rows: a figure and, where there is a goal, a verdict.
  struct ProgramRow {
    const char* name;
    bool goal;
  };
  // Names are prefixes of the row names; goal says whether the row carries a limit of its own.
  for (const ProgramRow row :
       std::initializer_list<ProgramRow>{{"Statistics tick on the UI thread", true},
                                         {"1,000-server subscription", true},
                                         {"Status panel: parse of a 1 MB metrics body", true},
                                         {"Pricing page: rebuild with 100 new plans", true},
                                         {"Connect: tap to connected", false},
                                         {"Connect: the client's own share", true},
                                         {"Connect: reachability probe", false},
                                         {"Connect: fixed 10 ms wait", false},
                                         {"Connect: engine start to readiness", false},
                                         {"Connect: desktop proxy tools", false},
                                         {"Connect: notification tool", false},
                                         {"Resident memory after connect/disconnect cycle 1", false},
                                         {"Resident memory growth", true},
                                         {"Whole program: tray Connect click to connected", false},
                                         {"Whole program connected and idle", true}}) {
    const auto row_cells = cells(run.output, row.name);
    ASSERT_EQ(row_cells.size(), 6u) << row.name << "\n" << run.output;
    // These rows are measured for the program alone, so the bare window column stays empty.
    EXPECT_EQ(row_cells[1], "-") << row.name;
    // Only the presence of a number is asked for, not its sign: memory growth, for one, may be
    // zero or less.
    EXPECT_TRUE(figure(row_cells[2])) << row.name << ": " << row_cells[2];
    if (row.goal) {
      EXPECT_EQ(row_cells[4].rfind("<= ", 0), 0u) << row.name << ": goal " << row_cells[4];
      EXPECT_TRUE(row_cells[5] == "yes" || row_cells[5] == "no") << row.name << ": met " << row_cells[5];
    }
  }
}

// /bin/true exits with success but never draws, so the run must fail on the missing frame and not
// on an exit code.
TEST(BenchHarness, ProgramThatEndsWithoutAWindowFailsTheRun) {
  if (!korvane::buildinfo::DevelopmentOverridesAllowed())
    GTEST_SKIP() << "the bench needs KORVANE_DEV_OVERRIDES";
  const BenchRun run = runBench({"--program", "/bin/true"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("program: the program ended before its first frame"), std::string::npos)
      << run.output;
  // A failed run must not print a table, not even one with partial figures.
  EXPECT_EQ(run.output.find("| Start to first frame"), std::string::npos) << run.output;
}

// /bin/false takes the place of the in-process helper and exits with 1. The ui run comes first, so
// it is the one named in the message.
TEST(BenchHarness, InProcessRowsThatFailFailTheRun) {
  if (!korvane::buildinfo::DevelopmentOverridesAllowed())
    GTEST_SKIP() << "the bench needs KORVANE_DEV_OVERRIDES";
  const BenchRun run = runBench({"--inproc", "/bin/false"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("in-process ui rows failed"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("| Start to first frame"), std::string::npos) << run.output;
}

}  // namespace
