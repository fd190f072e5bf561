/*
 * Small string helpers, mostly thin layers over the base library.
 */
#include "updater/text.hpp"
#include "base/text.hpp"

namespace korvane::updater {

std::string trimSpace(std::string_view s) { return std::string(base::TrimSpace(s)); }

std::string toLower(std::string_view s) { return base::ToLowerASCII(s); }

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first, since the subtraction would wrap for a suffix longer than s.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Cutting comes before trimming, so leading blanks use up part of the limit.
std::string bodySnippet(std::string_view body) { return trimSpace(body.substr(0, kSnippetBytes)); }

}  // namespace korvane::updater
