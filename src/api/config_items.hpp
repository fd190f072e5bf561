// The servers of a subscription: display names and stable ids from share links.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::api {

struct ConfigItem {
  std::string Name;  // display name
  std::string Link;  // the share link as received
  std::string ID;    // 64 lower-case hex characters, empty when the link does not parse
};

// One item per non-empty link, in order, and their names; positions count
// every entry, empty ones included.
std::pair<std::vector<ConfigItem>, std::vector<std::string>> ConfigItemsFromLinks(
    const std::vector<std::string>& links);

// The link's decoded fragment, or "Config <position + 1>".
std::string ExtractConfigName(std::string_view link, std::size_t position);

// SHA-256 of the link's connection parameters (scheme, host, port and
// transport; not the user id or the name) in a fixed compact JSON rendering.
// Stored ids depend on these exact bytes.
std::string StableConfigID(std::string_view link);

// The rendering hashed by StableConfigID; empty when the link does not parse.
std::string stableConfigRecord(std::string_view link);

}  // namespace korvane::api
