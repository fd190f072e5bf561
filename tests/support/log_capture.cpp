/*
 * Appends each line the log observer delivers to a vector under a mutex; readers take the same
 * lock and get a copy or a count of matches.
 */
#include "support/log_capture.hpp"

namespace korvane::testsupport {

LogCapture::LogCapture()
    : observer_([this](std::string_view line) {
        std::lock_guard lock(mu_);
        lines_.emplace_back(line);
      }) {}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::size_t LogCapture::Count(const std::string& needle) const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const auto& l : lines_) n += l.find(needle) != std::string::npos;
  return n;
}

}  // namespace korvane::testsupport
