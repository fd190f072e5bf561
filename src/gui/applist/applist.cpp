/*
 * Turns free text and ps output into clean lists of program names. Both parsers walk their input
 * field by field, trim each one, and use a set of lowercased names to drop repeats while the
 * output keeps the first spelling. appendAppPath rebuilds the whole text through parseAppList, and
 * listRunningAppsLinuxWith feeds the runner's output to runningAppNames, which also filters out
 * this program by its executable path.
 */
#include "gui/applist/applist.hpp"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::applist {
namespace {

// The kernel keeps a process's command name to 15 bytes (TASK_COMM_LEN - 1).
constexpr std::size_t kCommLength = 15;

// The length test leaves a name that is just ".exe" whole instead of making it empty.
std::string_view withoutExe(std::string_view s) {
  if (s.size() > 4 && s.ends_with(".exe")) s.remove_suffix(4);
  return s;
}

std::string joinLines(const std::vector<std::string>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += '\n';
    out += e;
  }
  return out;
}

std::string ownExePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A link that cannot be read gives an empty path, which leaves isOwnProcessName with its
  // "korvane" rule alone.
  return ec ? std::string() : path.string();
}

}  // namespace

std::vector<std::string> parseAppList(std::string_view text) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  std::size_t start = 0;
  // The last field ends at text.size(), so start becomes size + 1 and the loop stops. For "a,b"
  // the fields start at 0 and 2, then start is 4.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\n\r,;", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view field = base::TrimSpace(text.substr(start, end - start));
    // "Firefox, firefox;vlc" gives Firefox and vlc: insert reports false for the second spelling.
    // The empty field between "\r" and "\n" is dropped here too.
    if (!field.empty() && seen.insert(base::ToLowerASCII(field)).second) out.emplace_back(field);
    start = end + 1;
  }
  return out;
}

std::string appendAppPath(std::string_view text, std::string_view entry) {
  entry = base::TrimSpace(entry);
  if (entry.empty()) return std::string(text);
  // The text is normalised even when nothing is added: "a;b" with entry "B" comes back as "a" and
  // "b" on two lines.
  auto entries = parseAppList(text);
  const bool present = std::any_of(entries.begin(), entries.end(),
                                   [&](const std::string& e) { return base::EqualFold(e, entry); });
  if (!present) entries.emplace_back(entry);
  return joinLines(entries);
}

bool isOwnProcessName(std::string_view name, std::string_view exePath) {
  const std::string lower = base::ToLowerASCII(base::TrimSpace(name));
  if (lower.empty()) return false;
  if (lower.find("korvane") != std::string::npos) return true;
  const std::string base =
      base::ToLowerASCII(base::TrimSpace(std::filesystem::path(std::string(exePath)).filename().string()));
  if (base.empty()) return false;
  // Both sides are lowercase by now, so "Tunnel.exe" matches an executable named "tunnel", and the
  // other way round.
  if (lower == base || withoutExe(lower) == withoutExe(base)) return true;
  // ps shows a long executable name cut short.
  return lower.size() == kCommLength && base.size() > kCommLength && base.starts_with(lower);
}

bool isOwnProcessName(std::string_view name) { return isOwnProcessName(name, ownExePath()); }

std::vector<std::string> runningAppNames(std::string_view psOutput, std::string_view exePath) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  std::size_t start = 0;
  while (start <= psOutput.size()) {
    std::size_t end = psOutput.find('\n', start);
    if (end == std::string_view::npos) end = psOutput.size();
    const std::string_view name = base::TrimSpace(psOutput.substr(start, end - start));
    if (!name.empty() && !isOwnProcessName(name, exePath) && seen.insert(base::ToLowerASCII(name)).second) {
      out.emplace_back(name);
    }
    start = end + 1;
  }
  // Byte order puts capitals first, so "Xorg" comes before "bash".
  std::sort(out.begin(), out.end());
  return out;
}

base::Result<runningAppSections> listRunningAppsLinuxWith(const CommandRunner& run) {
  auto output = run("ps", {"-eo", "comm="});
  if (!output) return base::Fail(base::Errorf("list running apps: %w", output.error()));
  // The link is read once here and the path reused for every name in the list.
  return runningAppSections{runningAppNames(*output, ownExePath())};
}

}  // namespace korvane::applist
