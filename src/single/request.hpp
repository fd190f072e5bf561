// Collects one single-instance request from a non-blocking or polled socket.
#pragma once

#include <string>

namespace korvane::single {

class RequestReader {
 public:
  // Reads what fd has now. True once the request is complete: a line feed,
  // the end of the stream, a read error (what came is kept) or the buffer
  // full.
  bool ReadAvailable(int fd);

  // The request read so far is "show" (any case, white space around it).
  bool Shows() const;

 private:
  std::string got_;
};

}  // namespace korvane::single
