#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/dirs.hpp"
#include "base/format.hpp"
#include "base/log.hpp"
#include "buildinfo/settings.hpp"
#include "entry/startup.hpp"

namespace korvane::entry {

std::string logFileName(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "Korvane-%Y%m%d-%H%M%S.log", &local);
  return buf;
}

base::Result<std::filesystem::path> executablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return base::Fail(base::Fmt("readlink /proc/self/exe: %s", ec.message()));
  return path;
}

base::Result<std::filesystem::path> logDirectory(const std::filesystem::path& exeDir, bool packaged,
                                                 bool exeDirWritable,
                                                 const base::Result<std::filesystem::path>& stateDir) {
  if (!packaged && exeDirWritable) return exeDir;
  if (!stateDir) return base::Fail(stateDir.error());
  if (auto made = base::MakePrivateDirs(*stateDir); !made) return base::Fail(made.error());
  return *stateDir;
}

LogCloser setupLoggingWith(bool logs, const std::function<base::Result<std::filesystem::path>()>& executable,
                           std::chrono::system_clock::time_point now) {
  if (!logs) return {};
  const auto exe = executable();
  if (!exe) {
    base::Log("logs: unable to get executable path: %v", exe.error());
    return {};
  }
  const auto exeDir = exe->parent_path();
  const auto dir = logDirectory(exeDir, buildinfo::Default().Packaged, ::access(exeDir.c_str(), W_OK) == 0,
                                base::UserStateDir());
  if (!dir) {
    base::Log("logs: open file: %v", dir.error());
    return {};
  }
  const auto path = *dir / logFileName(now);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "a");
  if (!file) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    base::Log("logs: open file: %v", base::Fmt("open %s: %s", path.string(), std::strerror(err)));
    return {};
  }
  base::SetLogFile(file);
  base::Log("logs: writing to %s", path.string());
  return [file] {
    base::SetLogFile(nullptr);
    std::fclose(file);
  };
}

LogCloser setupLogging(bool logs) {
  return setupLoggingWith(logs, executablePath, std::chrono::system_clock::now());
}

bool IsAdministrator() { return ::geteuid() == 0; }

}  // namespace korvane::entry
