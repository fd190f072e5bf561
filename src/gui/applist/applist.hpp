// The App VPN program list: the editor's text as a list, adding a program to
// it, and the running programs the picker offers. Qt-free.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace korvane::applist {

inline constexpr std::string_view kAppsKey = "appvpn.apps";

// Fields split at newlines, carriage returns, commas and semicolons, trimmed,
// blanks dropped, later case-insensitive repeats dropped (the first spelling
// stays, in order of first appearance).
std::vector<std::string> parseAppList(std::string_view text);

// The editor's text with entry added: one entry per line, no blanks, no
// repeats. An entry already present in any letter case, or a blank one,
// only normalises the text (a blank entry returns it unchanged).
std::string appendAppPath(std::string_view text, std::string_view entry);

// Whether a process name is this program: it contains "korvane" in any
// case, or matches the base name of exePath (the running executable), also
// with a trailing ".exe" on either side or cut to the kernel's 15-byte
// command name. An empty name, or an empty exePath, matches only by the
// first rule.
bool isOwnProcessName(std::string_view name, std::string_view exePath);
// The same against /proc/self/exe.
bool isOwnProcessName(std::string_view name);

struct runningAppSections {
  std::vector<std::string> Foreground;  // sorted in byte order
};

// Runs a program with arguments and returns its standard output only, or an
// error when it cannot start or exits with failure.
using CommandRunner =
    std::function<base::Result<std::string>(const std::string& name, const std::vector<std::string>& args)>;

// The names in "ps -eo comm=" output: trimmed, blanks and this program
// dropped, first of each case-insensitive name kept, sorted in byte order.
std::vector<std::string> runningAppNames(std::string_view psOutput, std::string_view exePath);

// Runs "ps -eo comm=" through run; a failure is "list running apps: %w".
// Any thread.
base::Result<runningAppSections> listRunningAppsLinuxWith(const CommandRunner& run);

}  // namespace korvane::applist
