// Small text helpers shared inside the updater.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::updater {

std::string trimSpace(std::string_view s);
std::string toLower(std::string_view s);
bool contains(std::string_view s, std::string_view part);
bool endsWith(std::string_view s, std::string_view suffix);
// At most the first kSnippetBytes of an error body, trimmed.
inline constexpr std::size_t kSnippetBytes = 512;
std::string bodySnippet(std::string_view body);

}  // namespace korvane::updater
