// An in-memory keyring that can be told to fail.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "session/keyring.hpp"

namespace korvane::session::testing {

// Keeps secrets in a map keyed by the pair of service and user, which a test can also fill or
// inspect directly. While down is set, each call fails before it touches the map, so the entries
// survive an outage; a pair that is not stored gives ErrNotFound() instead.
class FakeKeyring final : public Keyring {
 public:
  base::Result<std::string> Get(std::string_view service, std::string_view user) override {
    if (down) return base::Fail("keyring unavailable");
    auto it = entries.find({std::string(service), std::string(user)});
    if (it == entries.end()) return base::Fail(ErrNotFound());
    return it->second;
  }
  base::Status Set(std::string_view service, std::string_view user, std::string_view secret) override {
    if (down) return base::Fail("keyring unavailable");
    entries[{std::string(service), std::string(user)}] = std::string(secret);
    return {};
  }
  base::Status Delete(std::string_view service, std::string_view user) override {
    if (down) return base::Fail("keyring unavailable");
    // erase returns how many entries went, 0 or 1 here, so deleting the same pair twice fails the
    // second time.
    if (entries.erase({std::string(service), std::string(user)}) == 0) return base::Fail(ErrNotFound());
    return {};
  }

  std::map<std::pair<std::string, std::string>, std::string> entries;
  bool down = false;
};

}  // namespace korvane::session::testing
