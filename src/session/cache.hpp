// The remembered session: the cache record, its encrypted file and the
// keyring entries for the bearer token and the cache key.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "session/keyring.hpp"

namespace korvane::session {

inline constexpr std::string_view kKeyringService = "Korvane";
inline constexpr std::string_view kTokenEntry = "authToken";
inline constexpr std::string_view kCacheKeyEntry = "sessionCacheKey";
inline constexpr std::string_view kCachePrefix = "korvane-cache-v1:";

struct Cache {
  std::string Username;         // display name on the dashboard
  std::string AccountUsername;  // the name signed in with
  std::vector<std::string> Links;
  std::string SelectedName;
  std::string SelectedID;
  std::chrono::system_clock::time_point UpdatedAt;

  bool operator==(const Cache&) const = default;
};

// The cache's JSON: members in fixed order, empty optional ones left out,
// "updatedAt" as RFC 3339 with fractional seconds and the local offset.
std::string cacheJSON(const Cache& cache);
base::Result<Cache> parseCacheJSON(std::string_view json);

// $XDG_CONFIG_HOME/Korvane/session-cache.json, else ~/.config/Korvane/...
base::Result<std::filesystem::path> defaultCacheFilePath();

// The keyring and the file path the operations use; tests replace either.
// Holds no state of its own: the file and the keyring entries are the state,
// and calls are not ordered against one another, so the client makes its
// writes on one task (the session saver) and never on the UI thread.
struct Store {
  std::shared_ptr<Keyring> keyring;
  std::function<base::Result<std::filesystem::path>()> cachePath = defaultCacheFilePath;

  // Sets UpdatedAt to now, creates the directory, writes the file encrypted.
  base::Status SaveCache(Cache& cache) const;
  // Reads and decrypts the file, rewriting an older plain file encrypted.
  base::Result<Cache> LoadCache() const;
  // Removes the file (missing is fine) and the cache key (failure ignored).
  base::Status DeleteCache() const;

  base::Result<std::string> MarshalCache(const Cache& cache) const;
  base::Result<Cache> UnmarshalCache(std::string_view data) const;

  base::Result<std::string> LoadToken() const;
  base::Status SaveToken(std::string_view token) const;
  base::Status DeleteToken() const;

  base::Result<std::string> encryptCache(std::string_view plaintext) const;
  base::Result<std::string> decryptCache(std::string_view text) const;
};

// The store on the desktop keyring and the default path.
const Store& DefaultStore();

// The operations on DefaultStore().
base::Status SaveCache(Cache& cache);
base::Result<Cache> LoadCache();
base::Status DeleteCache();
base::Result<std::string> MarshalCache(const Cache& cache);
base::Result<Cache> UnmarshalCache(std::string_view data);
base::Result<std::string> LoadToken();
base::Status SaveToken(std::string_view token);
base::Status DeleteToken();

}  // namespace korvane::session
