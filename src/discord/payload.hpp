// The JSON payloads the presence client sends.
#pragma once

#include <chrono>
#include <string>

namespace korvane::discord {

std::string handshakePayload(const std::string& clientID);

struct Activity {
  std::string State;
  std::string Details;
  std::chrono::system_clock::time_point Started;
  std::chrono::system_clock::time_point Now;  // gives the nonce
  int Pid = 0;
  std::string WebsiteURL;
};

std::string activityPayload(const Activity& activity);

}  // namespace korvane::discord
