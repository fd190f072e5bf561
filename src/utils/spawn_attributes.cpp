#include "utils/spawn_attributes.hpp"

#include <csignal>
#include <initializer_list>

namespace korvane::utils {

CleanSignalAttributes::CleanSignalAttributes() {
  posix_spawnattr_init(&attr_);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&defaults, sig);
  posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&attr_, &none);
  posix_spawnattr_setsigdefault(&attr_, &defaults);
}

CleanSignalAttributes::~CleanSignalAttributes() { posix_spawnattr_destroy(&attr_); }

}  // namespace korvane::utils
