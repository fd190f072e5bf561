// The standard log: one line per call, thread-safe. On standard error each
// line starts with the local date and time to the second
// ("2026/12/30 04:44:49 message"); after SetLogFile, lines go to that file
// alone with microseconds and the caller's file and line
// ("2026/12/30 04:44:49.123456 main.cpp:42: message").
#pragma once

#include <cstdio>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "base/format.hpp"

namespace korvane::base {

// A format text that remembers where it was written.
struct LogFormat {
  std::string_view text;
  std::source_location where;
  LogFormat(const char* t, std::source_location w = std::source_location::current())  // NOLINT
      : text(t), where(w) {}
  LogFormat(std::string_view t, std::source_location w = std::source_location::current())  // NOLINT
      : text(t), where(w) {}
};

void LogLine(std::string_view message, std::source_location where);

// Log("text") or Log("x: %v", value): any thread.
template <class... A>
void Log(LogFormat format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    LogLine(format.text, format.where);
  } else {
    LogLine(Fmt(format.text, args...), format.where);
  }
}

// Sends the log to file (which the caller keeps open) in the file form, or
// back to standard error in the short form when file is null. Any thread.
void SetLogFile(std::FILE* file);

// Every message (without its prefix) is also handed to observers, which tests
// use to read what was logged. The observer must not log. Any thread.
class LogObserver {
 public:
  explicit LogObserver(std::function<void(std::string_view)> fn);
  ~LogObserver();
  LogObserver(const LogObserver&) = delete;
  LogObserver& operator=(const LogObserver&) = delete;

 private:
  std::uint64_t id_;
};

}  // namespace korvane::base
