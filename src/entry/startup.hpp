// The client role of the process entry: options, log file, privilege note,
// single instance, signals and the controller's run.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/error.hpp"

namespace korvane::entry {

struct startupOptions {
  bool logs = false;        // write the log into a file next to the executable
  bool diagnostic = false;  // handed to the controller
};

// Keeps only "logs"/"diagnostic" arguments (any number of leading dashes,
// optionally "=value"), then parses them as boolean options; a parse error
// keeps what was parsed before it. Never prints.
startupOptions parseStartupOptions(std::span<const std::string> args);

// Closes the log file; empty when no file was opened.
using LogCloser = std::function<void()>;

// With logs set, sends the standard log to "Korvane-YYYYMMDD-HHMMSS.log" in
// logDirectory. Failures are logged and leave the log on standard error.
LogCloser setupLogging(bool logs);

// The same, with the executable's path and the clock supplied.
LogCloser setupLoggingWith(bool logs, const std::function<base::Result<std::filesystem::path>()>& executable,
                           std::chrono::system_clock::time_point now);

// Beside the executable, unless this build is a system package's (whose
// directory belongs to the package manager) or the user cannot write there:
// then Korvane's state directory, stateDir.
base::Result<std::filesystem::path> logDirectory(const std::filesystem::path& exeDir, bool packaged,
                                                 bool exeDirWritable,
                                                 const base::Result<std::filesystem::path>& stateDir);

// "Korvane-YYYYMMDD-HHMMSS.log" in local time.
std::string logFileName(std::chrono::system_clock::time_point now);

// The running executable's full path.
base::Result<std::filesystem::path> executablePath();

bool IsAdministrator();

// What the entry needs of the application controller.
class Controller {
 public:
  virtual ~Controller() = default;
  // Blocks on the main thread until the window's event loop ends; cleans up
  // on its way out.
  virtual void Run() = 0;
  // Stops the engine and resets the desktop; any thread, more than once.
  virtual void Cleanup() = 0;
};

using ControllerFactory = std::function<std::unique_ptr<Controller>(bool diagnostic)>;

// The client role, after the supervisor declined the arguments. Returns the
// exit status (always 0). Without a factory there is no window to run.
int RunClient(std::span<const std::string> args, const std::string& singleInstanceID,
              const ControllerFactory& newController);

}  // namespace korvane::entry
