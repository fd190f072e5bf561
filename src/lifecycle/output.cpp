#include "lifecycle/output.hpp"

#include <algorithm>
#include <cstring>

namespace korvane::lifecycle {

const base::Error& ErrClosedPipe() {
  static const base::Error err("io: read/write on closed pipe");
  return err;
}

const base::Error& ErrEOF() {
  static const base::Error err("EOF");
  return err;
}

namespace {

// Keeps the newest limit bytes of list+input, trimming list in place.
void appendLimited(std::string& list, std::string_view input, std::size_t limit) {
  if (input.size() >= limit) {
    list.assign(input.substr(input.size() - limit));
    return;
  }
  if (list.size() + input.size() > limit) {
    list.erase(0, list.size() + input.size() - limit);
  }
  list.append(input);
}

}  // namespace

Output::Output(std::size_t limit) : limit(limit) {}

base::Result<std::size_t> Output::Write(std::string_view bytes) {
  {
    std::lock_guard lock(mu);
    if (closed) {
      return base::Fail(ErrClosedPipe());
    }
    appendLimited(tail, bytes, limit);
    appendLimited(stream, bytes, limit);
  }
  ready.notify_all();
  return bytes.size();
}

base::Result<std::size_t> Output::Read(std::span<char> dst) {
  if (dst.empty()) {
    return 0;
  }
  std::unique_lock lock(mu);
  ready.wait(lock, [this] { return !stream.empty() || closed; });
  if (stream.empty()) {
    return base::Fail(ErrEOF());
  }
  std::size_t n = std::min(dst.size(), stream.size());
  std::memcpy(dst.data(), stream.data(), n);
  stream.erase(0, n);
  return n;
}

std::string Output::String() const {
  std::lock_guard lock(mu);
  return tail;
}

void Output::Close() {
  {
    std::lock_guard lock(mu);
    closed = true;
  }
  ready.notify_all();
}

}  // namespace korvane::lifecycle
