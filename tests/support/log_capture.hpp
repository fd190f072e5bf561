// Collects every line logged while it lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace korvane::testsupport {

class LogCapture {
 public:
  LogCapture();
  std::vector<std::string> Lines() const;
  // Lines that contain needle.
  std::size_t Count(const std::string& needle) const;
  bool Contains(const std::string& needle) const { return Count(needle) > 0; }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  base::LogObserver observer_;
};

}  // namespace korvane::testsupport
