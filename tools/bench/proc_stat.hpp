// Figures of a running process from /proc.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/error.hpp"

namespace korvane::bench {

// "VmRSS" or "VmHWM" of /proc/<pid>/status, in kB.
base::Result<long> ProcStatusKiB(pid_t pid, const std::string& field);

// utime + stime of /proc/<pid>/stat, in seconds.
base::Result<double> ProcCPUSeconds(pid_t pid);

}  // namespace korvane::bench
