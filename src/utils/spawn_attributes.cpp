#include "utils/spawn_attributes.hpp"

#include "utils/child_env.hpp"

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

ChildArguments::ChildArguments(const std::string& name, const std::vector<std::string>& args)
    : env_(ChildEnvironment()) {
  texts_.reserve(args.size() + 1);
  texts_.push_back(name);
  texts_.insert(texts_.end(), args.begin(), args.end());
  for (auto& t : texts_) argv_.push_back(t.data());
  argv_.push_back(nullptr);
  for (auto& e : env_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

}  // namespace korvane::utils
