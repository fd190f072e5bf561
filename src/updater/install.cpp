/*
 * Swaps the running executable for a new one and starts it. The order carries the logic: the path
 * is resolved, the old file is renamed to a backup, the new one is moved or copied in, and the
 * backup is dropped only after that worked. A failure while replacing renames the backup into
 * place again. The relaunch comes last, when the new file is complete under the original path.
 */
#include "updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/format.hpp"
#include "base/log.hpp"
#include "updater/run.hpp"

namespace korvane::updater {

namespace fs = std::filesystem;

namespace {

base::Error errnoError(const fs::path& path, int err) {
  return base::Error(base::Fmt("%s: %s", path.string(), std::strerror(err)));
}

base::Error codeError(const std::error_code& ec) { return base::Error(ec.message()); }

std::error_code defaultRename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

// Writes the whole buffer despite short writes: if 400 of 1000 bytes go out, the next round starts
// at byte 400 with 600 left.
base::Status writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(base::Error(std::strerror(errno)));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

base::Status copyBinary(const fs::path& source, const fs::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return base::Fail(base::Errorf("open source binary: %w", errnoError(source, errno)));
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (out < 0) {
    // close may change errno, so the cause is saved first.
    const int err = errno;
    ::close(in);
    return base::Fail(base::Errorf("open destination binary: %w", errnoError(target, err)));
  }
  base::Status st;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      st = base::Fail(base::Errorf("copy binary: %w", errnoError(source, errno)));
      break;
    }
    if (n == 0) break;
    if (auto w = writeAll(out, buf, static_cast<std::size_t>(n)); !w) {
      st = base::Fail(base::Errorf("copy binary: %w", w.error()));
      break;
    }
  }
  ::close(in);
  // The data is forced to disk before source is removed below, and only if the copy itself
  // succeeded.
  if (st && ::fsync(out) != 0) st = base::Fail(base::Errorf("sync binary: %w", errnoError(target, errno)));
  // out is closed whatever happened, but its error must not hide an earlier one.
  if (::close(out) != 0 && st)
    st = base::Fail(base::Errorf("close destination binary: %w", errnoError(target, errno)));
  if (!st) return st;
  // The mode given to open is narrowed by the umask and ignored for an existing file. Under umask
  // 077 the new file would have 0700.
  if (::chmod(target.c_str(), 0755) != 0) {
    return base::Fail(base::Errorf("chmod destination binary: %w", errnoError(target, errno)));
  }
  std::error_code ec;
  // The copy is already complete, so a source that cannot be removed is not an error.
  fs::remove(source, ec);
  return {};
}

// This process's arguments without the program name.
std::vector<std::string> ownArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // Each argument ends in a zero byte, and empty ones are kept: "app\0-v\0\0" splits into "app",
  // "-v" and "". An unreadable file gives an empty list.
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

base::Result<fs::path> currentExecutable(const Installer& installer) {
  if (!installer.Executable.empty()) return installer.Executable.lexically_normal();
  std::error_code ec;
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return base::Fail(base::Errorf("resolve current executable: %w", codeError(ec)));
  return exe.lexically_normal();
}

}  // namespace

base::Status replaceExecutable(const fs::path& source, const fs::path& target, const RenameFunc& rename) {
  const auto ec = rename ? rename(source, target) : defaultRename(source, target);
  if (!ec) return {};
  // Only a move between file systems falls back to copying; any other rename error is returned,
  // with target not written here.
  if (ec == std::errc::cross_device_link) return copyBinary(source, target);
  return base::Fail(codeError(ec));
}

base::Result<pid_t> installAndRestart(const fs::path& newBinary, const Installer& installer) {
  // This has to come before the rename, since the kernel's link follows the running file and would
  // then name the backup.
  auto exe = currentExecutable(installer);
  if (!exe) return base::Fail(exe.error());
  const fs::path path = *exe;
  const fs::path backup = path.string() + ".old";
  const RenameFunc rename = installer.Rename ? installer.Rename : RenameFunc(defaultRename);

  std::error_code ec;
  // Clears a leftover from an earlier run. The result is ignored because the rename below reports
  // a real obstacle.
  fs::remove(backup, ec);
  // Moving the old file away also lets copyBinary create a new file at path instead of writing
  // into the running program, which the system refuses.
  if (const auto err = rename(path, backup)) {
    return base::Fail(base::Errorf("backup old executable: %w", codeError(err)));
  }
  base::Log("[update] backed up current executable old=%s", backup.string());

  if (auto replaced = replaceExecutable(newBinary, path, rename); !replaced) {
    // A partial copy may sit at path; the backup goes back over it.
    if (const auto err = rename(backup, path)) {
      // Both errors are reported when the rollback fails too; the old executable is then still
      // under the backup name.
      return base::Fail(base::Error::Join(base::Errorf("replace executable: %w", replaced.error()),
                                          base::Errorf("restore backup: %w", codeError(err))));
    }
    return base::Fail(base::Errorf("replace executable: %w", replaced.error()));
  }
  base::Log("[update] replaced executable target=%s", path.string());
  // The running process keeps its old file open after the name is gone. From here on there is no
  // rollback.
  fs::remove(backup, ec);

  // Called only after the replacement succeeded, so a failed install leaves the caller's state as
  // it was.
  if (installer.BeforeRelaunch) installer.BeforeRelaunch();
  // An empty list in Args means no arguments at all; only nullopt copies this process's own.
  const auto args = installer.Args ? *installer.Args : ownArguments();
  auto pid = startDetached(path.string(), args, {std::string(kRelaunchEnv) + "=1"});
  if (!pid) return base::Fail(base::Errorf("start updated executable: %w", pid.error()));
  base::Log("[update] relaunched updated process pid=%d", *pid);
  return *pid;
}

}  // namespace korvane::updater
