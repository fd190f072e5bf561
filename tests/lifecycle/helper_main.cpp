// Test helper. With the supervisor flag first it is the supervisor role, as
// the client executable is. With "client ENGINE ARGS..." it launches ENGINE
// through the supervisor (via /bin/sh as the privilege tool), prints "ready"
// once the supervisor has started the engine, and waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "lifecycle/exec.hpp"
#include "lifecycle/supervisor.hpp"

using namespace korvane;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto role = lifecycle::Supervisor(args, 0, 1, 2);
  if (role.handled) {
    return role.exitCode;
  }
  if (args.size() < 2 || args[0] != "client") {
    std::fprintf(stderr, "usage: %s client ENGINE [ARGS...]\n", argv[0]);
    return 2;
  }
  lifecycle::PreparedLaunch launch;
  launch.Plan.Command.Path = args[1];
  launch.Plan.Command.Args.assign(args.begin() + 2, args.end());
  launch.Plan.RequiresPrivilege = true;
  launch.Helper = "sh";  // not a known tool: the script runs under /bin/sh directly
  auto output = std::make_shared<lifecycle::Output>();
  lifecycle::Exec exec;
  auto process = exec.Launch(base::Context::Background(), output, launch);
  if (!process) {
    std::fprintf(stderr, "%s\n", process.error().Message().c_str());
    return 1;
  }
  while (output->String().find(lifecycle::kSupervisorMarker) == std::string::npos) {
    if ((*process)->Done().WaitFor(std::chrono::milliseconds(10))) {
      std::fprintf(stderr, "engine ended early: %s\n", output->String().c_str());
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  (*process)->Done().Wait();
  return 0;
}
