/*
 * Turns a bench row into one tab-separated line and back; ParseRowLine accepts what FormatRowLine
 * writes, provided the name is not empty and holds no tab.
 */
#include "row_line.hpp"

#include <iomanip>
#include <sstream>

namespace korvane::bench {

std::string FormatRowLine(const RowLine& row) {
  std::ostringstream out;
  out << std::setprecision(9) << "row\t" << row.name << "\t";
  if (row.goalMax) {
    out << *row.goalMax;
  } else {
    out << "-";
  }
  out << "\t";
  for (size_t i = 0; i < row.samples.size(); ++i) out << (i ? " " : "") << row.samples[i];
  return out.str();
}

std::optional<RowLine> ParseRowLine(std::string_view line) {
  if (line.rfind("row\t", 0) != 0) return std::nullopt;
  std::istringstream in{std::string(line.substr(4))};
  RowLine row;
  std::string goal, samples;
  if (!std::getline(in, row.name, '\t') || !std::getline(in, goal, '\t') || row.name.empty())
    return std::nullopt;
  // The result is not checked, because a row with no samples ends after the goal's tab and is
  // still valid.
  std::getline(in, samples);
  try {
    if (goal != "-") row.goalMax = std::stod(goal);
    std::istringstream values(samples);
    for (std::string value; values >> value;) row.samples.push_back(std::stod(value));
  } catch (...) {
    return std::nullopt;
  }
  return row;
}

}  // namespace korvane::bench
