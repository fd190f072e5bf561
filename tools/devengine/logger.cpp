#include "devengine/logger.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace korvane::devengine {
namespace {

std::mutex& logMutex() {
  static std::mutex mu;
  return mu;
}
std::atomic<int> minLevel{static_cast<int>(Level::Info)};
std::atomic<bool> disabled{false};
const auto startTime = std::chrono::steady_clock::now();

const char* tagOf(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
    case Level::Fatal:
      return "FATAL";
  }
  return "INFO";
}

void writeAll(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void emit(Level level, std::string_view text) {
  long secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startTime).count();
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%s[%04ld] ", tagOf(level), secs);
  std::string line(prefix);
  line.append(text);
  line.push_back('\n');
  std::lock_guard lock(logMutex());
  writeAll(line);
}

}  // namespace

void SetLogLevel(std::string_view name) {
  Level level = Level::Info;
  if (name == "trace")
    level = Level::Trace;
  else if (name == "debug")
    level = Level::Debug;
  else if (name == "warn")
    level = Level::Warn;
  else if (name == "error")
    level = Level::Error;
  else if (name == "fatal" || name == "panic")
    level = Level::Fatal;
  minLevel = static_cast<int>(level);
}

void SetLogDisabled(bool d) { disabled = d; }

void LogAt(Level level, std::string_view text) {
  if (disabled || static_cast<int>(level) < minLevel) return;
  emit(level, text);
}

void WriteRaw(std::string_view text) {
  std::lock_guard lock(logMutex());
  writeAll(text);
}

void Fatal(std::string_view text) {
  emit(Level::Fatal, text);
  _exit(1);
}

}  // namespace korvane::devengine
