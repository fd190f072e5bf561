#include "utils/command.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/format.hpp"
#include "utils/privilege.hpp"
#include "utils/spawn_attributes.hpp"

namespace korvane::utils {
namespace {

std::string exitText(int status) {
  if (WIFEXITED(status)) return base::Fmt("exit status %d", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    std::string name = ::strsignal(WTERMSIG(status));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "signal: " + name;
  }
  return base::Fmt("wait status %d", status);
}

CommandResult runCommand(const std::string& name, const std::vector<std::string>& args, bool withStderr) {
  CommandResult result;
  const std::string resolved = utils::LookPath(name);
  if (resolved.empty()) {
    result.status = base::Fail(base::Fmt("exec: %q: executable file not found in $PATH", name));
    return result;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.status = base::Fail(base::Fmt("pipe: %s", std::strerror(errno)));
    return result;
  }
  ChildArguments child(name, args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (withStderr) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const CleanSignalAttributes attributes;
  const int rc =
      ::posix_spawn(&pid, resolved.c_str(), &actions, attributes.get(), child.argv(), child.envp());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    result.status = base::Fail(base::Fmt("fork/exec %s: %s", resolved, std::strerror(rc)));
    return result;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      result.output.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.status = base::Fail(base::Fmt("wait: %s", std::strerror(errno)));
      return result;
    }
  }
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) result.status = base::Fail(exitText(status));
  return result;
}

}  // namespace

CommandResult RunCommand(const std::string& name, const std::vector<std::string>& args) {
  return runCommand(name, args, true);
}

CommandResult RunCommandStdout(const std::string& name, const std::vector<std::string>& args) {
  return runCommand(name, args, false);
}

}  // namespace korvane::utils
