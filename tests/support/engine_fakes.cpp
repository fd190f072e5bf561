#include "support/engine_fakes.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace korvane::testsupport {

EnvChanges::~EnvChanges() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void EnvChanges::remember(const std::string& name) {
  if (saved_.count(name)) return;
  const char* v = std::getenv(name.c_str());
  saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

void EnvChanges::Set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void EnvChanges::Unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

FakeTools::FakeTools() : bin_(dir_ / "bin"), log_(dir_ / "calls") {
  std::filesystem::create_directory(bin_);
  std::ofstream(log_.string()).close();
}

void FakeTools::Add(const std::string& name, const std::string& extra) {
  const auto path = bin_ / name;
  // Builtins only: the search path may hold nothing but the fakes. Each call
  // is NUL-separated fields ended by a record separator.
  std::ofstream out(path.string());
  out << "#!/bin/sh\n"
      << "printf '%s\\0' '" << name << "' \"$@\" >> '" << log_.string() << "'\n"
      << "printf '\\036' >> '" << log_.string() << "'\n"
      << extra << "\n"
      << "if [ -f '" << (dir_ / (name + ".fail")).string() << "' ]; then\n"
      << "  read -r pat < '" << (dir_ / (name + ".fail")).string() << "' || true\n"
      << "  case \"$*\" in *\"$pat\"*) echo boom; exit 1;; esac\n"
      << "fi\n"
      << "exit 0\n";
  out.close();
  ::chmod(path.c_str(), 0755);
}

void FakeTools::FailOn(const std::string& name, const std::string& pattern) {
  std::ofstream((dir_ / (name + ".fail")).string()) << pattern << "\n";
}

void FakeTools::Link(const std::string& name, const std::filesystem::path& target) {
  std::filesystem::create_symlink(target, bin_ / name);
}

std::vector<std::vector<std::string>> FakeTools::Calls() const {
  const std::string text = ReadFile(log_);
  std::vector<std::vector<std::string>> calls;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\036', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    std::size_t f = start;
    while (f < end) {
      std::size_t z = text.find('\0', f);
      if (z == std::string::npos || z > end) z = end;
      fields.push_back(text.substr(f, z - f));
      f = z + 1;
    }
    calls.push_back(std::move(fields));
    start = end + 1;
  }
  return calls;
}

std::vector<std::vector<std::string>> FakeTools::CallsOf(const std::string& name) const {
  std::vector<std::vector<std::string>> out;
  for (auto& call : Calls()) {
    if (!call.empty() && call[0] == name) out.emplace_back(call.begin() + 1, call.end());
  }
  return out;
}

}  // namespace korvane::testsupport
