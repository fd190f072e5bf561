// One client per computer: a loopback port derived from a fixed identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvane::single {

// "127.0.0.1:<port>", the port being 30000 + FNV-1a-32(identifier) % 20000.
std::string portFor(const std::string& identifier);
std::uint16_t portNumberFor(const std::string& identifier);

// True when no instance answered (this process is the first); false after an
// instance was asked to show itself.
bool EnsureOrSignal(const std::string& identifier);

// The running listener. It keeps running when the handle is dropped; Close()
// stops accepting and releases the port. Any thread.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void Close() = 0;
};

// Listens on the identifier's port in the background and returns at once.
// onShow runs on a background task for every "show" request. Returns null
// (silently) when the port cannot be bound.
std::shared_ptr<Listener> StartListener(const std::string& identifier, std::function<void()> onShow);

// Reads one request from the connected socket fd and calls onShow when it is
// the show request. Does not close fd.
void handleShowCommand(int fd, const std::function<void()>& onShow);

}  // namespace korvane::single
