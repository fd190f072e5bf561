#include "lifecycle/scanner.hpp"

#include <algorithm>

namespace korvane::lifecycle {

LineScanner::LineScanner(std::shared_ptr<Output> output) : output_(std::move(output)) {
  chunk_.resize(kInitialBuffer);
}

std::optional<std::string> LineScanner::Next() {
  while (true) {
    if (auto nl = pending_.find('\n'); nl != std::string::npos && nl <= kMaxLine) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      return line;
    }
    if (pending_.size() > kMaxLine) {
      err_ = base::Error("bufio.Scanner: token too long");
      pending_.clear();
      ended_ = true;
      return std::nullopt;
    }
    if (ended_) {
      if (pending_.empty()) {
        return std::nullopt;
      }
      std::string line = std::move(pending_);
      pending_.clear();
      if (line.back() == '\r') {
        line.pop_back();
      }
      return line;
    }
    // Grow the read size with the pending line, up to the line limit.
    std::size_t want = std::clamp(pending_.size(), kInitialBuffer, kMaxLine + 1);
    if (chunk_.size() < want) {
      chunk_.resize(want);
    }
    auto n = output_->Read(std::span<char>(chunk_.data(), chunk_.size()));
    if (!n) {
      if (!n.error().Is(ErrEOF())) {
        err_ = n.error();
      }
      ended_ = true;
      continue;
    }
    pending_.append(chunk_.data(), *n);
  }
}

}  // namespace korvane::lifecycle
