// Secrets in the desktop keyring, behind an interface so tests can use a
// fake. An entry is found by exactly two attributes: "service" and "username".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace korvane::session {

// "secret not found in keyring"
const base::Error& ErrNotFound();

class Keyring {
 public:
  virtual ~Keyring() = default;
  // Fails with ErrNotFound() when there is no such entry.
  virtual base::Result<std::string> Get(std::string_view service, std::string_view user) = 0;
  // Creates or replaces the entry.
  virtual base::Status Set(std::string_view service, std::string_view user, std::string_view secret) = 0;
  // Fails with ErrNotFound() when there was no such entry.
  virtual base::Status Delete(std::string_view service, std::string_view user) = 0;
};

// The freedesktop Secret Service on the session bus, login collection, label
// "Password for '<user>' on '<service>'". Calls block, until the user answers
// the unlock prompt of a locked keyring: the client makes them on background
// tasks.
std::shared_ptr<Keyring> NewSecretServiceKeyring();

}  // namespace korvane::session
