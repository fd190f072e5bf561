// Getting the executable out of a downloaded asset without trusting any path
// inside the archive.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::updater {

struct ArchiveEntry {
  std::string Name;     // as stored, relative
  mode_t Mode = 0;      // permission bits (0777)
  bool Regular = true;  // a plain file (not a link, device or directory)
};

// Non-empty, no NUL, and with backslashes read as "/": not absolute, no ":"
// and no ".." element.
bool safeArchiveEntry(const std::string& name);

// The position in entries of the most likely executable: a regular file with
// an execute bit and no ".exe" name; "korvane" and "amd64" in the base name
// score higher, the earlier entry wins a tie. An archive may hold several
// entries of one name, so callers keep the position, never the name.
std::optional<std::size_t> pickArchiveEntry(const std::vector<ArchiveEntry>& entries);

// The largest executable unpacked from an archive.
inline constexpr std::uint64_t kMaxExtracted = std::uint64_t{512} << 20;

// The executable from file (by its name: ".zip", ".7z" or ".exe"), unpacked
// into dir.
base::Result<std::filesystem::path> extractBinary(const std::filesystem::path& file,
                                                  const std::filesystem::path& dir);
// maxBytes: the most the executable may unpack to.
base::Result<std::filesystem::path> extractFromZIP(const std::filesystem::path& file,
                                                   const std::filesystem::path& dir,
                                                   std::uint64_t maxBytes = kMaxExtracted);
// Uses the first of 7z, 7za, 7zr found on path (a PATH-style list).
base::Result<std::filesystem::path> extractFrom7z(const std::filesystem::path& file,
                                                  const std::filesystem::path& dir, const std::string& path);
base::Result<std::filesystem::path> findExtractedBinary(const std::filesystem::path& dir);

}  // namespace korvane::updater
