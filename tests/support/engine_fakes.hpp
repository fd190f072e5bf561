// Fixtures for code that runs outside programs and reads the environment:
// a private search path with recording fake tools or links to real ones, and
// environment changes that are undone when the fixture goes away.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace korvane::testsupport {

// Sets and unsets environment variables, restoring every touched one to its
// first-seen value on destruction.
class EnvChanges {
 public:
  EnvChanges() = default;
  ~EnvChanges();
  EnvChanges(const EnvChanges&) = delete;
  EnvChanges& operator=(const EnvChanges&) = delete;

  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// A directory of tools for PATH. Fakes record every call (the tool name and
// its arguments) and succeed unless told to fail.
class FakeTools {
 public:
  FakeTools();

  const std::filesystem::path& BinDir() const { return bin_; }

  // A recording fake called name. extra is shell run after recording and
  // before the exit (for example "sleep 30" or "echo oops").
  void Add(const std::string& name, const std::string& extra = "");
  // The fake exits 1 after printing "boom" when its arguments joined by
  // spaces contain pattern (always when pattern is empty).
  void FailOn(const std::string& name, const std::string& pattern = "");
  // name on the path runs the real program at target.
  void Link(const std::string& name, const std::filesystem::path& target);

  // Every recorded call in order; each is the tool name then its arguments.
  std::vector<std::vector<std::string>> Calls() const;
  // The recorded calls of one tool, without the name.
  std::vector<std::vector<std::string>> CallsOf(const std::string& name) const;

 private:
  TempDir dir_;
  std::filesystem::path bin_;
  std::filesystem::path log_;
};

}  // namespace korvane::testsupport
