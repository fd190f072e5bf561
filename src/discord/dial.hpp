// Finding the chat client's IPC socket.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace korvane::discord {

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
// Connects a Unix stream socket within timeout; returns the descriptor.
using DialFunc = std::function<base::Result<int>(const std::string& path, std::chrono::milliseconds timeout)>;

inline constexpr std::chrono::milliseconds kDialTimeout{350};

// The first of "$XDG_RUNTIME_DIR/discord-ipc-0..9", then "/tmp/discord-ipc-0..9"
// that answers.
base::Result<int> dialDiscordUnixWith(const EnvLookup& getenv, const DialFunc& dial);

// A real Unix stream connection with a connect time limit; writes on it give
// up after a second instead of blocking on a chat client that stopped reading.
base::Result<int> dialUnix(const std::string& path, std::chrono::milliseconds timeout);

}  // namespace korvane::discord
