/*
 * Starts a program with posix_spawn, giving it this process's environment with some entries
 * replaced. The argument and environment arrays only point into strings held by the caller or by
 * startDetached, so those strings must stay unchanged until the spawn returns.
 */
#include "updater/run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "base/format.hpp"
#include "utils/spawn_attributes.hpp"

extern char** environ;

namespace korvane::updater {

namespace {

std::vector<char*> argvFor(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // The spawn call finds the end of the array by this null.
  argv.push_back(nullptr);
  return argv;
}

base::Error spawnError(const std::string& program, int err) {
  return base::Error(base::Fmt("%s: %s", program, std::strerror(err)));
}

}  // namespace

base::Result<pid_t> startDetached(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    bool replaced = false;
    for (const auto& extra : extraEnv) {
      // The comparison includes the "=", so "AB=1" does not replace "A=1". Entries without "=" are
      // passed on unchanged.
      if (eq != std::string::npos && extra.compare(0, eq + 1, entry, 0, eq + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // The pointers are taken only once env is complete, because a growing vector may move its
  // strings.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  auto argv = argvFor(program, args);
  pid_t pid = 0;
  const utils::CleanSignalAttributes attributes;
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, attributes.get(), argv.data(), envp.data());
  // posix_spawn returns the error number itself and does not report it through errno.
  if (rc != 0) return base::Fail(spawnError(program, rc));
  return pid;
}

}  // namespace korvane::updater
