// A fresh directory under the temporary directory, removed with everything in
// it when the fixture goes away.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void Write(const std::string& name, const std::string& contents) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

// Every file below dir, in subdirectories too (the engine configurations
// live in a directory of their own below TMPDIR).
std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& dir);

}  // namespace korvane::testsupport
