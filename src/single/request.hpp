// Collects one single-instance request from a non-blocking or polled socket.
#pragma once

#include <string>

namespace korvane::single {

class RequestReader {
 public:
  // Reads what fd has now. True once the request is complete: two lines, the
  // end of the stream, a read error (what came is kept) or the buffer full.
  // A sender closes its end after the request, so a one-line request from an
  // older start completes at the end of the stream.
  bool ReadAvailable(int fd);

  // The request's first line is "show" (any case, white space around it).
  bool Shows() const;

  // The token of a second line "activation-token <token>" (white space
  // around it), when ValidActivationToken takes it; otherwise empty.
  std::string ActivationToken() const;

 private:
  std::string line(std::size_t index) const;

  std::string got_;
};

}  // namespace korvane::single
