#include "base/log.hpp"

#include <sys/time.h>
#include <time.h>

#include <map>
#include <mutex>

namespace korvane::base {

namespace {

struct LogState {
  std::mutex mu;
  std::FILE* file = nullptr;
  std::uint64_t nextObserver = 1;
  std::map<std::uint64_t, std::function<void(std::string_view)>> observers;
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
  std::string line;
  if (s.file) {
    char micros[16];
    std::snprintf(micros, sizeof micros, ".%06ld", static_cast<long>(tv.tv_usec));
    line = std::string(stamp) + micros + " " + baseName(where.file_name()) + ":" +
           std::to_string(where.line()) + ": ";
  } else {
    line = std::string(stamp) + " ";
  }
  line.append(message);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::FILE* out = s.file ? s.file : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
  for (auto& [id, fn] : s.observers) fn(message);
}

void SetLogFile(std::FILE* file) {
  auto& s = state();
  std::lock_guard lock(s.mu);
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
