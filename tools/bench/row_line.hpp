// How the in-process bench hands its rows to korvane-bench: one line per row
// on standard output, "row<TAB>name<TAB>goal<TAB>sample sample ...", with
// "-" for no goal. Everything else it prints goes to standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::bench {

struct RowLine {
  std::string name;
  std::optional<double> goalMax;  // the greatest allowed median
  std::vector<double> samples;
};

std::string FormatRowLine(const RowLine& row);
// Nothing for a line that is not a row line.
std::optional<RowLine> ParseRowLine(std::string_view line);

}  // namespace korvane::bench
