#include "updater/archive.hpp"

#include <cstdlib>

#include "base/format.hpp"
#include "base/log.hpp"
#include "updater/text.hpp"

namespace korvane::updater {

namespace {

std::string slashed(std::string name) {
  for (auto& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

std::string baseName(const std::string& name) {
  const std::string s = slashed(name);
  const auto slash = s.find_last_of('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace

bool safeArchiveEntry(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  const std::string s = slashed(name);
  if (s.front() == '/' || contains(s, ":")) return false;
  std::size_t start = 0;
  while (start <= s.size()) {
    const auto end = std::min(s.find('/', start), s.size());
    if (s.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::size_t> pickArchiveEntry(const std::vector<ArchiveEntry>& entries) {
  std::optional<std::size_t> best;
  int bestScore = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& e = entries[i];
    if (!e.Regular || (e.Mode & 0111) == 0) continue;
    const std::string base = toLower(baseName(e.Name));
    if (endsWith(base, ".exe")) continue;
    int score = 30;
    if (contains(base, "korvane")) score += 40;
    if (contains(base, "amd64")) score += 15;
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

base::Result<std::filesystem::path> extractBinary(const std::filesystem::path& file,
                                                  const std::filesystem::path& dir) {
  base::Log("[update] extracting asset file=%s", file.filename().string());
  const std::string name = toLower(file.filename().string());
  base::Result<std::filesystem::path> out =
      base::Fail(base::Fmt("unsupported asset type: %s", file.filename().string()));
  if (endsWith(name, ".zip")) {
    out = extractFromZIP(file, dir);
  } else if (endsWith(name, ".7z")) {
    const char* path = std::getenv("PATH");
    out = extractFrom7z(file, dir, path ? path : "");
  } else if (endsWith(name, ".exe")) {
    out = file;
  }
  if (!out) return out;
  base::Log("[update] binary extracted path=%s", out->string());
  return out;
}

}  // namespace korvane::updater
