// Process entry: the privileged supervisor role first, otherwise the client.
#include <string>
#include <vector>

#include "buildinfo/settings.hpp"
#include "entry/startup.hpp"
#include "gui/client/client.hpp"
#include "lifecycle/supervisor.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto supervised = korvane::lifecycle::Supervisor(args, 0, 1, 2);
  if (supervised.handled) return supervised.exitCode;
  return korvane::entry::RunClient(args, korvane::buildinfo::Default().SingleInstanceID,
                                   korvane::client::NewControllerFactory());
}
