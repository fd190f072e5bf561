// Test helper. With the supervisor flag first it is the supervisor role, as
// the client executable is. Other modes:
//   client ENGINE ARGS...         launches ENGINE through the supervisor (via
//                                 /bin/sh as the privilege tool), prints
//                                 "ready" once the supervisor has started the
//                                 engine, and waits to be killed.
//   direct-client ENGINE ARGS...  a client started without standard input and
//                                 error: launches ENGINE directly, prints
//                                 "ready" once the engine's output says "up",
//                                 and waits to be killed.
//   probe                         prints what it inherited (descriptors,
//                                 process group, standard input, signal
//                                 state, parent-death signal).
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "lifecycle/exec.hpp"
#include "lifecycle/supervisor.hpp"

using namespace korvane;

namespace {

int probe() {
  std::string fds;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    std::vector<int> open;
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      int fd = std::stoi(e->d_name);
      if (fd != ::dirfd(d)) open.push_back(fd);
    }
    ::closedir(d);
    std::sort(open.begin(), open.end());
    for (int fd : open) fds += (fds.empty() ? "" : ",") + std::to_string(fd);
  }
  char target[PATH_MAX] = {};
  (void)::readlink("/proc/self/fd/0", target, sizeof target - 1);
  std::string in = target;
  if (in.rfind("pipe:", 0) == 0) in = "pipe";
  sigset_t blocked;
  ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
  std::string changed;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    if (now.sa_handler != SIG_DFL) changed += std::to_string(sig) + " ";
  }
  int death = -1;
  ::prctl(PR_GET_PDEATHSIG, &death);
  std::printf("fds=%s\npgrp=%s\nstdin=%s\nblocked=%s\nnot default=%s\npdeathsig=%d\n", fds.c_str(),
              ::getpgrp() == ::getpid() ? "own" : "shared", in.c_str(),
              sigisemptyset(&blocked) ? "none" : "some", changed.c_str(), death);
  return 0;
}

int client(const std::vector<std::string>& args, bool direct) {
  lifecycle::PreparedLaunch launch;
  launch.Plan.Command.Path = args[1];
  launch.Plan.Command.Args.assign(args.begin() + 2, args.end());
  if (direct) {
    ::close(0);
    ::close(2);
  } else {
    launch.Plan.RequiresPrivilege = true;
    launch.Helper = "sh";  // not a known tool: the script runs under /bin/sh directly
  }
  auto output = std::make_shared<lifecycle::Output>();
  lifecycle::Exec exec;
  auto process = exec.Launch(base::Context::Background(), output, launch);
  if (!process) {
    std::printf("%s\n", process.error().Message().c_str());
    return 1;
  }
  const std::string awaited = direct ? std::string("up\n") : std::string(lifecycle::kSupervisorMarker);
  while (output->String().find(awaited) == std::string::npos) {
    if ((*process)->Done().WaitFor(std::chrono::milliseconds(10))) {
      std::printf("engine ended early: %s\n", output->String().c_str());
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  (*process)->Done().Wait();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto role = lifecycle::Supervisor(args, 0, 1, 2);
  if (role.handled) {
    return role.exitCode;
  }
  if (args.size() == 1 && args[0] == "probe") {
    return probe();
  }
  if (args.size() < 2 || (args[0] != "client" && args[0] != "direct-client")) {
    std::fprintf(stderr, "usage: %s client|direct-client ENGINE [ARGS...] | probe\n", argv[0]);
    return 2;
  }
  return client(args, args[0] == "direct-client");
}
