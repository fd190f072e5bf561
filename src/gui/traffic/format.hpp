#pragma once

#include <cstdint>
#include <string>

namespace korvane::traffic {

// A byte count in steps of 1024: "1023 B", "1.0 KB", "1.00 MB", "1.00 GB";
// negative counts print as bytes.
std::string formatBytes(std::int64_t n);

}  // namespace korvane::traffic
