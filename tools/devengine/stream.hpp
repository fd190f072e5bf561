// A byte stream between the engine and one peer. Read and Write may run on
// two threads at once (one each); CloseWrite ends the sending half; Close
// ends both and wakes a blocked Read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/error.hpp"

namespace korvane::devengine {

class Stream {
 public:
  virtual ~Stream() = default;
  // Returns the number of bytes read, 0 at the end of the stream.
  virtual base::Result<size_t> Read(void* buf, size_t len) = 0;
  virtual base::Status Write(const void* buf, size_t len) = 0;
  virtual void CloseWrite() = 0;
  virtual void Close() = 0;

  base::Status Write(const std::string& s) { return Write(s.data(), s.size()); }
  // Reads exactly len bytes; an early end is an error.
  base::Status ReadFull(void* buf, size_t len);
};

using StreamPtr = std::unique_ptr<Stream>;

// A connected socket.
class SocketStream : public Stream {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}
  using Stream::Write;
  ~SocketStream() override;
  base::Result<size_t> Read(void* buf, size_t len) override;
  base::Status Write(const void* buf, size_t len) override;
  void CloseWrite() override;
  void Close() override;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace korvane::devengine
