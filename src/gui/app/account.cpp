/*
 * Keeps the token, the sign-in name and the generation under one shared mutex: readers share it,
 * writers hold it alone. ProfileRefresher takes Current before a request and hands its generation
 * to IsCurrent when the answer comes back.
 */
#include "gui/app/account.hpp"

#include <mutex>
#include <utility>

namespace korvane::app {

void Account::SetToken(std::string token) {
  std::unique_lock lock(mu_);
  if (token == token_) return;
  token_ = std::move(token);
  ++generation_;
}

std::string Account::Token() const {
  std::shared_lock lock(mu_);
  return token_;
}

void Account::SetAccountUsername(std::string name) {
  std::unique_lock lock(mu_);
  accountUsername_ = std::move(name);
}

std::string Account::AccountUsername() const {
  std::shared_lock lock(mu_);
  return accountUsername_;
}

void Account::Clear() {
  std::unique_lock lock(mu_);
  // Clearing an already empty token does not move the generation, just as SetToken ignores an
  // equal one.
  if (!token_.empty()) ++generation_;
  token_.clear();
  accountUsername_.clear();
}

Account::Session Account::Current() const {
  std::shared_lock lock(mu_);
  return Session{token_, generation_};
}

bool Account::IsCurrent(std::uint64_t generation) const {
  std::shared_lock lock(mu_);
  return generation == generation_ && !token_.empty();
}

}  // namespace korvane::app
