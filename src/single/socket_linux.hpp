// The loopback listening socket of the single-instance port, and the one that
// EnsureOrSignal keeps for StartListener.
#pragma once

#include <cstdint>

namespace korvane::single {

// A socket bound to 127.0.0.1:port and listening, or -1 with errno set.
int listenOnLoopback(std::uint16_t port);

// Keeps fd as this process's socket for port.
void keepReserved(std::uint16_t port, int fd);
// True when this process already holds a kept socket for port.
bool holdsReserved(std::uint16_t port);
// The kept socket for port, handed over to the caller, or -1.
int takeReserved(std::uint16_t port);

}  // namespace korvane::single
