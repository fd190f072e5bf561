// The backend's request and response records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::api {

struct LoginRequest {
  std::string Username;
  std::string Password;
};
using SignupRequest = LoginRequest;

struct TokenData {
  std::string Username;
  std::string Token;
};

struct LoginResponse {
  bool Success = false;
  std::string Message;
  TokenData Data;
};
using SignupResponse = LoginResponse;

struct TrafficInfo {
  std::int64_t Up = 0;
  std::int64_t Down = 0;
  std::int64_t Total = 0;
};

struct ProfileData {
  std::int64_t TotalGB = 0;     // allowance in bytes; 0 is unlimited
  std::int64_t ExpiryTime = 0;  // Unix milliseconds; 0 is none
  bool Enable = false;
  TrafficInfo Traffic;
  std::string Email;
  std::string SubID;
};

struct ProfileResponseData {
  ProfileData Profile;
  std::vector<std::string> Links;
};

struct ProfileResponse {
  ProfileResponseData Data;
};

struct PricingItem {
  std::string ID;
  std::string Name;
  std::string Price;
  std::int64_t Bandwidth = 0;
  std::string Description;
  bool IsActive = false;
};

struct PricingResponse {
  std::vector<PricingItem> Data;
};

// Compact JSON: {"username":...,"password":...}
std::string EncodeLoginRequest(const LoginRequest& request);

base::Result<LoginResponse> DecodeLoginResponse(const std::string& body);
base::Result<ProfileResponse> DecodeProfileResponse(const std::string& body);
base::Result<PricingResponse> DecodePricingResponse(const std::string& body);

}  // namespace korvane::api
