#include "discord/dial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/format.hpp"

namespace korvane::discord {

base::Result<int> dialDiscordUnixWith(const EnvLookup& getenv, const DialFunc& dial) {
  std::vector<std::string> dirs;
  if (const auto runtime = getenv("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) dirs.push_back(*runtime);
  dirs.emplace_back("/tmp");
  for (const auto& dir : dirs) {
    for (int i = 0; i < 10; ++i) {
      const std::string path = base::Fmt("%s/discord-ipc-%d", dir, i);
      if (auto fd = dial(path, kDialTimeout)) return *fd;
    }
  }
  return base::Fail("discord ipc socket not found");
}

base::Result<int> dialUnix(const std::string& path, std::chrono::milliseconds timeout) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return base::Fail(base::Fmt("socket path too long: %s", path));
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return base::Fail(base::Fmt("socket: %s", std::strerror(errno)));
  const auto fail = [fd](const std::string& text) {
    ::close(fd);
    return base::Fail(text);
  };
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // EAGAIN here is a full backlog, not a connect in progress.
    if (errno != EINPROGRESS) return fail(base::Fmt("dial %s: %s", path, std::strerror(errno)));
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return fail(base::Fmt("dial %s: timeout", path));
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return fail(base::Fmt("dial %s: %s", path, std::strerror(err)));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const timeval sendLimit{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
  return fd;
}

}  // namespace korvane::discord
