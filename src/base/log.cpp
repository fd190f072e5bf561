#include "base/log.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>

#include "base/sigpipe.hpp"

namespace korvane::base {

namespace {

// The log never waits for its reader: a line that the output cannot take at
// once (a pipe nobody reads, a stopped terminal) is dropped and counted, and
// the count is reported once writing works again.
struct LogState {
  std::mutex mu;
  std::FILE* file = nullptr;
  std::uint64_t nextObserver = 1;
  std::map<std::uint64_t, std::function<void(std::string_view)>> observers;
  // The unwritten rest of a line that the output took only in part; it goes
  // out before anything else.
  std::string pending;
  std::uint64_t dropped = 0;
  // Outputs whose kernel refuses non-waiting writes: poll before each write.
  dev_t pollDev = 0;
  ino_t pollIno = 0;
};

LogState& state() {
  static LogState* s = new LogState();  // used until the very end of the process
  return *s;
}

std::string baseName(const char* path) {
  std::string_view p(path);
  const auto slash = p.find_last_of('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// Writes as much of text as fd takes without waiting; the number of bytes
// written, or -1 when the output is unusable.
ssize_t writeNoWait(LogState& s, int fd, std::string_view text) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  if (S_ISREG(st.st_mode)) {
    // A file takes every line; only pipes, sockets and terminals can stall.
    std::size_t off = 0;
    while (off < text.size()) {
      const ssize_t n = ::write(fd, text.data() + off, text.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return off > 0 ? static_cast<ssize_t>(off) : -1;
      off += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(off);
  }
  const SigpipeHeld held;
  bool pollFirst = st.st_dev == s.pollDev && st.st_ino == s.pollIno;
  std::size_t off = 0;
  while (off < text.size()) {
    // At most a pipe's atomic size at a time, so a write after a successful
    // poll fits into the room the poll saw.
    const std::size_t chunk = std::min<std::size_t>(text.size() - off, PIPE_BUF);
    ssize_t n;
    if (!pollFirst) {
      iovec v{const_cast<char*>(text.data() + off), chunk};
      n = ::pwritev2(fd, &v, 1, -1, RWF_NOWAIT);
      if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL)) {
        s.pollDev = st.st_dev;
        s.pollIno = st.st_ino;
        pollFirst = true;
        continue;
      }
    } else {
      pollfd p{fd, POLLOUT, 0};
      int ready;
      while ((ready = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
      }
      if (ready <= 0 || (p.revents & POLLOUT) == 0) break;
      n = ::write(fd, text.data() + off, chunk);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(off);
}

// Sends text unless an earlier line is still cut short; false when none of it
// went out. A part taken in part leaves the rest pending.
bool emit(LogState& s, int fd, const std::string& text) {
  if (!s.pending.empty()) {
    const ssize_t n = writeNoWait(s, fd, s.pending);
    if (n > 0) s.pending.erase(0, static_cast<std::size_t>(n));
    if (!s.pending.empty()) return false;
  }
  const ssize_t n = writeNoWait(s, fd, text);
  if (n <= 0) return false;
  if (static_cast<std::size_t>(n) < text.size()) s.pending = text.substr(static_cast<std::size_t>(n));
  return true;
}

}  // namespace

void LogLine(std::string_view message, std::source_location where) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);

  auto& s = state();
  std::lock_guard lock(s.mu);
  std::string prefix;
  if (s.file) {
    char micros[16];
    std::snprintf(micros, sizeof micros, ".%06ld", static_cast<long>(tv.tv_usec));
    prefix = std::string(stamp) + micros + " " + baseName(where.file_name()) + ":" +
             std::to_string(where.line()) + ": ";
  } else {
    prefix = std::string(stamp) + " ";
  }
  std::string line = prefix;
  line.append(message);
  if (line.empty() || line.back() != '\n') line += '\n';
  const int fd = s.file ? ::fileno(s.file) : STDERR_FILENO;
  if (s.dropped > 0) {
    // In one write with the line, so the notice comes when lines get through.
    line.insert(0, prefix + "[WARN] log: " + std::to_string(s.dropped) + " lines dropped\n");
  }
  if (emit(s, fd, line)) {
    s.dropped = 0;
  } else {
    ++s.dropped;
  }
  for (auto& [id, fn] : s.observers) fn(message);
}

void SetLogFile(std::FILE* file) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  if (s.file != file) s.pending.clear();
  s.file = file;
}

LogObserver::LogObserver(std::function<void(std::string_view)> fn) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  id_ = s.nextObserver++;
  s.observers.emplace(id_, std::move(fn));
}

LogObserver::~LogObserver() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.observers.erase(id_);
}

}  // namespace korvane::base
