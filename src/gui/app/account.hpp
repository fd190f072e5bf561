// The signed-in account: the bearer token and the sign-in name, with a
// generation that changes whenever the token does, so that work started for
// one sign-in can tell it is stale when it comes back.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>

namespace korvane::app {

// Any thread.
class Account {
 public:
  struct Session {
    std::string token;
    std::uint64_t generation = 0;
  };

  // A new token (empty when signed out); the generation moves on when the
  // token differs from the one held.
  void SetToken(std::string token);
  std::string Token() const;
  void SetAccountUsername(std::string name);
  std::string AccountUsername() const;
  // Both cleared (log-out).
  void Clear();

  // The token and its generation, read together.
  Session Current() const;
  // True while the token is still the one of that generation.
  bool IsCurrent(std::uint64_t generation) const;

 private:
  mutable std::shared_mutex mu_;
  std::string token_;
  std::string accountUsername_;
  std::uint64_t generation_ = 0;
};

}  // namespace korvane::app
