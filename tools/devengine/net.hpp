// Plain TCP helpers on blocking sockets.
#pragma once

#include <string>

#include "base/error.hpp"
#include "devengine/stream.hpp"

namespace korvane::devengine {

// Splits "host:port" or "[v6]:port".
base::Result<std::pair<std::string, int>> SplitHostPort(const std::string& addr);
std::string JoinHostPort(const std::string& host, int port);

// A listening socket on host:port; errors read "listen tcp HOST:PORT: bind: ...".
base::Result<int> ListenTcp(const std::string& host, int port);
// The port a listening socket got.
int LocalPort(int fd);
// "ip:port" of the peer of a connected socket.
std::string PeerAddress(int fd);

// Resolves host and connects; errors read "dial tcp HOST:PORT: ...".
base::Result<std::unique_ptr<SocketStream>> DialTcp(const std::string& host, int port);

// Closes a listening socket and wakes its accept loop.
void CloseListener(int fd);

}  // namespace korvane::devengine
