// One client per user and computer: a loopback port derived from a fixed
// identifier and the user id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvane::single {

// "127.0.0.1:<port>", the port being 30000 + FNV-1a-32(identifier ":" uid) %
// 20000 for this process's real user id, so that every user of the computer
// has a port of their own.
std::string portFor(const std::string& identifier);
std::uint16_t portNumberFor(const std::string& identifier);
std::uint16_t portNumberFor(const std::string& identifier, uid_t uid);

// How long an accepted connection may take to send its request.
inline constexpr std::chrono::milliseconds kReadLimit{1500};

// True when this process is the first instance: it has bound and listens on
// the port, and keeps that socket for StartListener, so of any number of
// processes started at once exactly one is first. False after another
// instance was asked to show itself. Also true, without a socket, when the
// port can be neither bound nor reached. Any thread.
bool EnsureOrSignal(const std::string& identifier);

// The running listener. Close() (or dropping the last handle) stops it,
// joins its task and releases the port. Any thread, also from onShow.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void Close() = 0;
};

// Listens on the identifier's port (taking over the socket EnsureOrSignal
// kept, if any) on one background task and returns at once. onShow runs on
// that task for every "show" request. Returns null (silently) when the port
// cannot be bound.
std::shared_ptr<Listener> StartListener(const std::string& identifier, std::function<void()> onShow);

// Reads one request from the connected socket fd, for at most kReadLimit,
// and calls onShow when it is the show request. Does not close fd.
void handleShowCommand(int fd, const std::function<void()>& onShow);

}  // namespace korvane::single
