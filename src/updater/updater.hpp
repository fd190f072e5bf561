// The self-updater: asks the release feed for the latest release, and
// downloads, verifies, unpacks and installs it in place of the running
// executable, then starts it. Nothing here knows the window; the controller
// shows the dialogs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "buildinfo/settings.hpp"

namespace korvane::updater {

inline constexpr const char* kOS = "linux";
inline constexpr const char* kArch = "amd64";
inline constexpr const char* kUserAgent = "Korvane-Updater";
// Set in the relaunched process's environment; the entry then retries the
// single-instance check while the old process finishes quitting.
inline constexpr const char* kRelaunchEnv = "KORVANE_RELAUNCH";

struct ReleaseAsset {
  std::string Name;
  std::string URL;
  std::int64_t Size = 0;
};

struct ReleaseInfo {
  std::string TagName;
  std::string HTMLURL;
  ReleaseAsset Asset;                // the chosen download
  std::vector<ReleaseAsset> Assets;  // every asset listed, for the checksum
};

// Where the release feed lives and what to trust.
struct Feed {
  std::string APIBase;  // empty: the build's release API base
  std::string CAFile;   // extra PEM trust anchors; empty: the system roots only
};

// The latest release when it is newer than current and has a download for
// this platform; nullopt when nothing newer exists. Any thread.
base::Result<std::optional<ReleaseInfo>> CheckLatest(const base::Context& ctx, const std::string& current,
                                                     const std::string& repo, const Feed& feed = {});

using RenameFunc = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;

// What the install touches; the defaults are the running process's own.
struct Installer {
  std::filesystem::path Executable;              // empty: the running executable
  std::optional<std::vector<std::string>> Args;  // nullopt: this process's arguments
  // Runs just before the new process starts; the controller closes its
  // single-instance listener here so that the new process is not turned away.
  std::function<void()> BeforeRelaunch;
  RenameFunc Rename;               // empty: std::filesystem::rename
  std::filesystem::path TempRoot;  // empty: the system temporary directory
  std::string CAFile;              // as in Feed
};

// Downloads, verifies and installs release's asset and starts the new
// executable with the same arguments. Returns the new process's id; the
// caller must then quit. Any thread.
base::Result<int> ApplyUpdate(const base::Context& ctx, const std::optional<ReleaseInfo>& release,
                              const Installer& installer = {});

// Seams of the background check.
struct AutoUpdateCheck {
  std::string CurrentVersion;  // buildinfo::Default().Version; empty counts as a development build
  // The repository when KORVANE_GITHUB_REPO is empty or unset.
  std::string DefaultRepo = buildinfo::Default().ReleaseRepo;
  Feed ReleaseFeed;
  std::function<std::optional<std::string>(const char*)> Getenv;  // empty: the process environment
  std::chrono::milliseconds Delay{5000};                          // wait before asking the feed
};

// The gate and the query of the background update check: honours
// KORVANE_AUTO_UPDATE=0 and development versions, waits, then asks the feed
// (repository from KORVANE_GITHUB_REPO, else DefaultRepo) with a 30-second
// deadline. Returns the release to offer the user, or nullopt (every outcome
// is logged). Blocks; run it on a background task. ctx ends the wait early.
std::optional<ReleaseInfo> runAutoUpdateCheck(const base::Context& ctx, const AutoUpdateCheck& check);

// Whether the update prompt may replace the running executable. A packaged
// build never does: the package manager owns the file, so the prompt opens
// the release page instead. Any thread.
bool InPlaceUpdateAllowed(const buildinfo::Settings& settings);

// The page the prompt opens instead of installing: the release's own page when
// it is an https address, otherwise the product web site (empty when the build
// has none). The page comes from the feed, so nothing but https is handed to
// the browser. Any thread.
std::string ReleasePageURL(const ReleaseInfo& release, const buildinfo::Settings& settings);

}  // namespace korvane::updater
