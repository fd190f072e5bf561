/*
 * Reads a process's memory and CPU figures from the text files under /proc; when the process is
 * gone, nothing can be read and the caller gets an error.
 */
#include "proc_stat.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "base/format.hpp"

namespace korvane::bench {

base::Result<long> ProcStatusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon makes the name match whole, so "VmR" would not pick the VmRSS line.
    if (line.rfind(field + ":", 0) != 0) continue;
    try {
      return std::stol(line.substr(field.size() + 1));
    } catch (...) {
      break;
    }
  }
  return base::Fail(base::Fmt("no %s for process %d", field, static_cast<int>(pid)));
}

base::Result<double> ProcCPUSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name is in parentheses and may hold spaces; the fields
  // after it start with the state (field 3); utime and stime are 14 and 15.
  const auto close = stat.rfind(')');
  if (close == std::string::npos)
    return base::Fail(base::Fmt("no stat for process %d", static_cast<int>(pid)));
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Skips fields 3 to 13, eleven words, so that the next one read is utime.
  for (int i = 3; i < 14 && fields >> field; ++i) {
  }
  long long utime = 0, stime = 0;
  if (!(fields >> utime >> stime))
    return base::Fail(base::Fmt("bad stat for process %d", static_cast<int>(pid)));
  // Both are in clock ticks: at 100 ticks per second, 250 ticks give 2.5 s.
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace korvane::bench
