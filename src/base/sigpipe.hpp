// Holding SIGPIPE back while writing to a pipe or socket whose reader may be
// gone, so a write fails with EPIPE instead of ending the whole process.
#pragma once

#include <csignal>

namespace korvane::base {

// Blocks SIGPIPE on this thread while it lives; a SIGPIPE raised meanwhile by
// this thread's writes is consumed, one that was pending before is left.
class SigpipeHeld {
 public:
  SigpipeHeld();
  ~SigpipeHeld();
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t before_{};
  sigset_t old_{};
};

}  // namespace korvane::base
