// The user's own directories, and private folders inside them.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace korvane::base {

// Korvane's folder in the user's state directory: $XDG_STATE_HOME/korvane
// when that is an absolute path, else $HOME/.local/state/korvane. Fails when
// neither is defined. Creates nothing. Any thread.
Result<std::filesystem::path> UserStateDir();

// The user's configuration directory: $XDG_CONFIG_HOME when set, else
// $HOME/.config. Fails when neither is defined. Any thread.
Result<std::filesystem::path> UserConfigDir();

// Creates every missing level of dir with mode 0700 (create_directories
// would use 0777 less the umask); an existing level is kept as it is. Fails
// with "mkdir DIR: REASON", or "mkdir DIR: not a directory". Any thread.
Status MakePrivateDirs(const std::filesystem::path& dir);

}  // namespace korvane::base
