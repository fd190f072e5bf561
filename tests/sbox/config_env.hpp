// Test helpers: a private TMPDIR for the written files, and the documents'
// fixed inputs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sbox/config.hpp"
#include "support/temp_dir.hpp"

namespace korvane::sbox::testing {

// Points TMPDIR at a fresh directory while it lives.
class ScopedTmpDir {
 public:
  ScopedTmpDir() {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir_.Path().c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ScopedTmpDir(const ScopedTmpDir&) = delete;
  ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

  const std::filesystem::path& Path() const { return dir_.Path(); }
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) out.push_back(e.path());
    return out;
  }

 private:
  testsupport::TempDir dir_;
  std::optional<std::string> old_;
};

inline Ports FixedPorts() {
  return Ports{.SOCKS = 20808,
               .HTTP = 20809,
               .Stats = 20810,
               .Secret = "5f3c9a0e7b2d4c6f8a1e3b5d7f9a0c2e4b6d8f0a1c3e5a7b9d0f2e4c6a8b0d1f"};
}

}  // namespace korvane::sbox::testing
