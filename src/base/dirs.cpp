#include "base/dirs.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/format.hpp"

namespace korvane::base {

namespace fs = std::filesystem;

Result<fs::path> UserStateDir() {
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "korvane";
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "state" / "korvane";
  }
  return Fail("neither $XDG_STATE_HOME nor $HOME are defined");
}

Result<fs::path> UserConfigDir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return fs::path(xdg);
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config";
  return Fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
}

Status MakePrivateDirs(const fs::path& dir) {
  fs::path built;
  for (const auto& part : dir) {
    built /= part;
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
      return Fail(Fmt("mkdir %s: %s", built.string(), std::strerror(errno)));
    }
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Fail(Fmt("mkdir %s: not a directory", dir.string()));
  return {};
}

}  // namespace korvane::base
