// Test helpers: a private TMPDIR for the written files, and the documents'
// fixed inputs.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sbox/config.hpp"
#include "support/temp_dir.hpp"

namespace korvane::sbox::testing {

// Points TMPDIR at a fresh directory and unsets XDG_RUNTIME_DIR while it
// lives, so the engine configurations go to "korvane-<uid>" inside it.
class ScopedTmpDir {
 public:
  ScopedTmpDir() {
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
      if (const char* old = std::getenv(name)) old_.emplace_back(name, old);
    }
    ::setenv("TMPDIR", dir_.Path().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  ~ScopedTmpDir() {
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    for (const auto& [name, value] : old_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ScopedTmpDir(const ScopedTmpDir&) = delete;
  ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

  const std::filesystem::path& Path() const { return dir_.Path(); }
  std::filesystem::path ConfigDir() const { return dir_.Path() / ("korvane-" + std::to_string(::geteuid())); }
  // Every file below Path().
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Path())) {
      if (!e.is_directory()) out.push_back(e.path());
    }
    return out;
  }

 private:
  testsupport::TempDir dir_;
  std::vector<std::pair<std::string, std::string>> old_;
};

inline Ports FixedPorts() {
  return Ports{.SOCKS = 20808,
               .HTTP = 20809,
               .Stats = 20810,
               .Secret = "5f3c9a0e7b2d4c6f8a1e3b5d7f9a0c2e4b6d8f0a1c3e5a7b9d0f2e4c6a8b0d1f"};
}

}  // namespace korvane::sbox::testing
