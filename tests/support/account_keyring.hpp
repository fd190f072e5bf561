// A private D-Bus session bus, optionally with a real gnome-keyring-daemon
// (secrets component, "login" collection unlocked) on it. Both processes are
// children of the test and are stopped when the fixture goes away.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace korvane::testsupport {

class PrivateKeyring {
 public:
  enum class Mode { WithKeyring, BusOnly };
  explicit PrivateKeyring(Mode mode = Mode::WithKeyring);
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Empty when the fixture could not start; Error() says why.
  const std::string& Address() const { return address_; }
  const std::string& Error() const { return error_; }

  // Runs a program with this bus as its session bus; returns its exit status
  // (or -1) and fills output with its standard output (and standard error
  // when withStderr).
  int Run(const std::vector<std::string>& argv, std::string* output = nullptr, bool withStderr = false) const;

 private:
  bool waitForKeyring();
  TempDir dir_;
  std::string address_;
  std::string error_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

// Sets DBUS_SESSION_BUS_ADDRESS for this process and restores it afterwards.
class ScopedSessionBus {
 public:
  explicit ScopedSessionBus(const std::string& address);
  ~ScopedSessionBus();
  ScopedSessionBus(const ScopedSessionBus&) = delete;
  ScopedSessionBus& operator=(const ScopedSessionBus&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace korvane::testsupport
