#include "base/sigpipe.hpp"

#include <pthread.h>

#include <ctime>

namespace korvane::base {
namespace {

sigset_t pipeOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

SigpipeHeld::SigpipeHeld() {
  const sigset_t pipe = pipeOnly();
  sigpending(&before_);
  pthread_sigmask(SIG_BLOCK, &pipe, &old_);
}

SigpipeHeld::~SigpipeHeld() {
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGPIPE) && !sigismember(&before_, SIGPIPE)) {
    const sigset_t pipe = pipeOnly();
    const timespec zero{0, 0};
    sigtimedwait(&pipe, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace korvane::base
