// Putting the new executable in place of the running one and starting it.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "base/error.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {

// Moves source onto target; across file systems copies it (mode 0755, synced)
// and removes source. rename is the seam for the move.
base::Status replaceExecutable(const std::filesystem::path& source, const std::filesystem::path& target,
                               const RenameFunc& rename);

// Backs the current executable up to "<path>.old", replaces it with
// newBinary (rolling back on failure), removes the backup and starts the new
// executable with the same arguments and KORVANE_RELAUNCH=1. Returns its id.
base::Result<pid_t> installAndRestart(const std::filesystem::path& newBinary, const Installer& installer);

}  // namespace korvane::updater
