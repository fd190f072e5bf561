// Chat presence: shows the connection state in a locally running chat
// client over its IPC socket. Failures never reach the caller; they are
// logged, rate-limited, and retried on the next call or resend tick.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/context.hpp"
#include "base/error.hpp"
#include "discord/dial.hpp"

namespace korvane::discord {

using NowFunc = std::function<std::chrono::system_clock::time_point()>;

// Seams and settings; empty members take the process's own.
struct Options {
  EnvLookup Getenv;  // KORVANE_DISCORD_CLIENT_ID, XDG_RUNTIME_DIR
  DialFunc Dial;     // dialUnix
  NowFunc Now;       // system clock
  std::chrono::milliseconds ResendPeriod{60000};
  std::optional<std::string> DefaultClientID;  // the build's id
  std::optional<std::string> WebsiteURL;       // the build's web site
};

class client {
 public:
  explicit client(Options options = {});
  ~client();
  client(const client&) = delete;
  client& operator=(const client&) = delete;

  // All public methods: any thread; they serialise on mu.
  // Begins presence with "Running" / "Idle".
  void start();
  // Shows new lines, reconnecting once if the send fails.
  void setActivity(const std::string& state, const std::string& details);
  // Stops the resend loop and closes the socket.
  void close();

 private:
  bool resolveLocked();  // false when presence is off
  base::Status connectLocked();
  base::Status setActivityLocked(const std::string& state, const std::string& details);
  void ensureLoopLocked();
  void sync(const base::Context& stop);
  void logErrLocked(const base::Error& err);
  void logOKLocked(const std::string& state, const std::string& details);
  void dropConnLocked();
  void warnDisabledLocked();

  const Options opts_;
  std::mutex mu;
  int conn = -1;
  std::string clientID;
  std::optional<std::chrono::system_clock::time_point> started;
  std::string state;
  std::string details;
  bool warned = false;
  std::string lastErr;
  std::chrono::system_clock::time_point lastErrTime;
  std::string lastOK;
  std::optional<std::pair<base::Context, base::CancelFunc>> stopCh;
  bool loopStarted = false;
  std::thread loop_;
};

// The process-wide presence client.
client& Presence();
void start();
void setActivity(const std::string& state, const std::string& details);
void close();

}  // namespace korvane::discord
