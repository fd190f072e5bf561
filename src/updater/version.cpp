#include "updater/version.hpp"

#include <charconv>
#include <string>

#include "updater/text.hpp"

namespace korvane::updater {

std::array<long long, 3> parseSemver(std::string_view version) {
  std::string v = trimSpace(version);
  if (!v.empty() && v.front() == 'v') v.erase(0, 1);
  if (const auto dash = v.find('-'); dash != std::string::npos) v.resize(dash);
  if (const auto plus = v.find('+'); plus != std::string::npos) v.resize(plus);

  std::array<long long, 3> parts{0, 0, 0};
  std::string_view rest = v;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    long long n = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // A part must be a whole decimal number; anything else counts as 0.
    if (ec == std::errc() && end == part.data() + part.size() && !part.empty()) parts[i] = n;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

int compareVersions(std::string_view a, std::string_view b) {
  const auto pa = parseSemver(a);
  const auto pb = parseSemver(b);
  for (std::size_t i = 0; i < pa.size(); ++i) {
    if (pa[i] > pb[i]) return 1;
    if (pa[i] < pb[i]) return -1;
  }
  return 0;
}

}  // namespace korvane::updater
