#include <algorithm>
#include <optional>

#include "entry/startup.hpp"

namespace korvane::entry {

namespace {

bool recognised(const std::string& arg) {
  const auto start = arg.find_first_not_of('-');
  const std::string_view rest =
      start == std::string::npos ? std::string_view() : std::string_view(arg).substr(start);
  for (std::string_view name : {"logs", "diagnostic"}) {
    if (rest == name) return true;
    if (rest.size() > name.size() && rest.substr(0, name.size()) == name && rest[name.size()] == '=')
      return true;
  }
  return false;
}

std::optional<bool> parseBool(std::string_view v) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (v == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (v == f) return false;
  }
  return std::nullopt;
}

// One argument of the standard boolean flag syntax; false on a parse error.
bool applyFlag(const std::string& arg, startupOptions& out) {
  std::string_view s(arg);
  s.remove_prefix(s.size() > 1 && s[1] == '-' ? 2 : 1);
  if (s.empty() || s[0] == '-' || s[0] == '=') return false;  // "bad flag syntax"
  std::string_view name = s;
  std::optional<std::string_view> value;
  if (const auto eq = s.find('='); eq != std::string_view::npos) {
    name = s.substr(0, eq);
    value = s.substr(eq + 1);
  }
  bool* target = name == "logs" ? &out.logs : name == "diagnostic" ? &out.diagnostic : nullptr;
  if (!target) return false;  // "flag provided but not defined"
  if (!value) {
    *target = true;
    return true;
  }
  const auto parsed = parseBool(*value);
  if (!parsed) return false;
  *target = *parsed;
  return true;
}

}  // namespace

startupOptions parseStartupOptions(std::span<const std::string> args) {
  startupOptions out;
  for (const auto& arg : args) {
    if (!recognised(arg)) continue;
    if (arg.size() < 2 || arg[0] != '-') break;  // the first non-option ends parsing
    if (!applyFlag(arg, out)) break;
  }
  return out;
}

}  // namespace korvane::entry
