// Small text helpers shared inside the updater.
#pragma once

#include <string>
#include <string_view>

namespace korvane::updater {

std::string trimSpace(std::string_view s);
std::string toLower(std::string_view s);
bool contains(std::string_view s, std::string_view part);
bool endsWith(std::string_view s, std::string_view suffix);
// At most the first 512 bytes of an error body, trimmed.
std::string bodySnippet(std::string_view body);

}  // namespace korvane::updater
