#include "utils/privilege.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "base/format.hpp"

namespace korvane::utils {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string lowerTrimmed(std::string_view text) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  auto begin = std::find_if(text.begin(), text.end(), notSpace);
  auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
  std::string out(begin, begin < end ? end : begin);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string LookPath(std::string_view name) {
  const char* env = std::getenv("PATH");
  return LookPathIn(name, env ? env : "");
}

std::string LookPathIn(std::string_view name, std::string_view path) {
  std::string n(name);
  if (n.empty()) {
    return {};
  }
  if (n.find('/') != std::string::npos) {
    return isExecutableFile(n) ? n : std::string();
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    std::string dir(path.substr(start, end - start));
    // Empty and relative entries name the working directory, where anyone
    // who can write could plant a "sing-box" or "sudo": skip them.
    std::string candidate = dir + "/" + n;
    if (!dir.empty() && dir[0] == '/' && isExecutableFile(candidate)) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

base::Result<std::string> PickPrivilegeTool(const LookPathFunc& lookPath) {
  for (const char* tool : {"pkexec", "sudo", "doas"}) {
    if (!lookPath(tool).empty()) {
      return std::string(tool);
    }
  }
  return base::Fail("vpn mode requires root privileges: install pkexec, sudo, or doas (or run as root)");
}

std::vector<std::string> PrivilegeCommand(std::string_view tool, std::string_view script) {
  if (tool == "pkexec" || tool == "sudo" || tool == "doas") {
    return {std::string(tool), "/bin/sh", "-c", std::string(script)};
  }
  return {"/bin/sh", "-c", std::string(script)};
}

std::string PrivilegeAuthFailureMessage(std::string_view tool, std::string_view output, bool timedOut) {
  if (tool.empty()) {
    return {};
  }
  static constexpr std::array<std::string_view, 11> kPhrases = {
      "authentication failure",
      "authentication failed",
      "authentication is required",
      "authorization failed",
      "permission denied",
      "sorry, try again",
      "a password is required",
      "incorrect password attempt",
      "not authorized",
      "polkit",
      "pkexec",
  };
  std::string text = lowerTrimmed(output);
  // pkexec without a polkit agent (minimal desktops) refuses at once, and no
  // prompt ever appeared: say what is missing rather than "denied".
  if (text.find("error creating textual authentication agent") != std::string::npos) {
    return base::Fmt(
        "vpn mode requires privilege authentication via %s, but no authentication agent is running; start "
        "the desktop's polkit authentication agent (or install sudo) and try again",
        tool);
  }
  if (!text.empty()) {
    for (auto phrase : kPhrases) {
      if (text.find(phrase) != std::string::npos) {
        return base::Fmt(
            "vpn mode requires privilege authentication via %s, but it was denied or canceled; approve the "
            "prompt and try again",
            tool);
      }
    }
  }
  if (timedOut) {
    return base::Fmt(
        "vpn mode timed out waiting for privilege authentication via %s; approve the prompt and try again",
        tool);
  }
  return {};
}

}  // namespace korvane::utils
