// The bounded output buffer of one engine run: a stream for the log pump and a
// tail for snapshots, each holding at most limit bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace korvane::lifecycle {

// "io: read/write on closed pipe"
const base::Error& ErrClosedPipe();
// "EOF": the end of a closed stream.
const base::Error& ErrEOF();

// Where a launched process's output goes.
class Writer {
 public:
  virtual ~Writer() = default;
  // Any thread. Returns the whole length on success.
  virtual base::Result<std::size_t> Write(std::string_view bytes) = 0;
};

// The limit of every run's buffer.
inline constexpr std::size_t kOutputLimit = 524288;

// All methods: any thread.
class Output final : public Writer {
 public:
  explicit Output(std::size_t limit = kOutputLimit);

  // Fails with ErrClosedPipe after Close and stores nothing.
  base::Result<std::size_t> Write(std::string_view bytes) override;
  // Blocks until data or close; after close drains, then fails with ErrEOF.
  // An empty destination returns 0 at once.
  base::Result<std::size_t> Read(std::span<char> dst);
  // The most recent bytes written, read or not.
  std::string String() const;
  void Close();

 private:
  mutable std::mutex mu;
  std::condition_variable ready;
  const std::size_t limit;
  std::string stream;
  std::string tail;
  bool closed = false;
};

}  // namespace korvane::lifecycle
