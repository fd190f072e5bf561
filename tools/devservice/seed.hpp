// The backend's data: accounts with their subscriptions, plans and status
// monitors, read from a small JSON file (or the built-in demo seed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::devservice {

struct Account {
  std::string Username;  // lower case, as clients send it
  std::string Password;
  std::string Token;  // a token valid from the start; empty: only after sign-in
  std::string Email;
  std::string SubID;
  std::int64_t TotalBytes = 0;  // 0: unlimited
  std::int64_t ExpiryMs = 0;    // Unix milliseconds; 0: none
  std::int64_t UpBytes = 0;
  std::int64_t DownBytes = 0;
  std::vector<std::string> Links;
};

struct Plan {
  std::string ID, Name, Price, Description;
  std::int64_t Bandwidth = 0;
  bool Active = true;
};

struct Monitor {
  std::string Name;
  int Status = 1;
  double ResponseMs = 0;
};

struct Seed {
  std::vector<Account> Accounts;
  std::vector<Plan> Plans;
  std::vector<Monitor> Monitors;
  Account SignupTemplate;  // subscription given to new sign-ups
};

// Accounts may give "expiresInDays" instead of "expiryTime" and "totalGiB"
// instead of "totalGB"; see the README for the format.
base::Result<Seed> ParseSeed(const std::string& json);
base::Result<Seed> LoadSeed(const std::filesystem::path& file);
Seed DefaultSeed();

}  // namespace korvane::devservice
