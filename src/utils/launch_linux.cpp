#include "utils/launch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/format.hpp"
#include "utils/privilege.hpp"
#include "utils/spawn_attributes.hpp"

namespace korvane::utils {

base::Status StartDetached(const std::string& name, const std::vector<std::string>& args) {
  const std::string resolved = LookPath(name);
  if (resolved.empty()) return base::Fail(base::Fmt("exec: %q: executable file not found in $PATH", name));

  ChildArguments child(name, args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const CleanSignalAttributes attributes;
  const int rc =
      ::posix_spawn(&pid, resolved.c_str(), &actions, attributes.get(), child.argv(), child.envp());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return base::Fail(base::Fmt("fork/exec %s: %s", resolved, std::strerror(rc)));
  // The reaper owns nothing but the pid, so it may outlive whoever called.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace korvane::utils
