// Reads an Output line by line for the log pump.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "lifecycle/output.hpp"

namespace korvane::lifecycle {

// One thread at a time.
class LineScanner {
 public:
  static constexpr std::size_t kInitialBuffer = 64 * 1024;
  static constexpr std::size_t kMaxLine = 1024 * 1024;

  explicit LineScanner(std::shared_ptr<Output> output);

  // The next line without its line feed (and a carriage return before it); the
  // last line is delivered without a line feed too. Empty at the end, or once a
  // line longer than kMaxLine was met (Err() then says so).
  std::optional<std::string> Next();
  // Empty after a clean end of stream.
  std::optional<base::Error> Err() const { return err_; }

 private:
  std::shared_ptr<Output> output_;
  std::string pending_;
  std::string chunk_;
  bool ended_ = false;
  std::optional<base::Error> err_;
};

}  // namespace korvane::lifecycle
