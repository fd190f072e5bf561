// Log lines in the real engine's uncoloured form: a level tag with the
// seconds since start, then the text ("INFO[0003] sing-box started").
// Everything goes to standard error. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvane::devengine {

enum class Level { Trace, Debug, Info, Warn, Error, Fatal };

// Sets the lowest level written ("trace" .. "panic"); unknown names keep info.
void SetLogLevel(std::string_view name);
void SetLogDisabled(bool disabled);

void LogAt(Level level, std::string_view text);
inline void LogInfo(std::string_view text) { LogAt(Level::Info, text); }
inline void LogWarn(std::string_view text) { LogAt(Level::Warn, text); }
inline void LogError(std::string_view text) { LogAt(Level::Error, text); }
inline void LogDebug(std::string_view text) { LogAt(Level::Debug, text); }

// Writes text as it is (a test hook's raw line), under the same lock.
void WriteRaw(std::string_view text);

// Writes a FATAL line, whatever the level, and ends the process with status 1.
[[noreturn]] void Fatal(std::string_view text);

}  // namespace korvane::devengine
