#include "discord/payload.hpp"

#include <nlohmann/json.hpp>

namespace korvane::discord {

using nlohmann::ordered_json;

namespace {

// The client id comes from the environment and the lines from server names:
// never let odd bytes stop a send, or throw out of it.
std::string dumpLenient(const ordered_json& payload) {
  return payload.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

std::string handshakePayload(const std::string& clientID) {
  return dumpLenient(ordered_json{{"v", 1}, {"client_id", clientID}});
}

std::string activityPayload(const Activity& a) {
  using namespace std::chrono;
  const auto nonce = duration_cast<nanoseconds>(a.Now.time_since_epoch()).count();
  const auto start = duration_cast<seconds>(a.Started.time_since_epoch()).count();
  ordered_json activity = {
      {"name", "Korvane"},
      {"type", 0},
      {"instance", true},
      {"state", a.State},
      {"details", a.Details},
      {"buttons", ordered_json::array({ordered_json{{"label", "Open Website"}, {"url", a.WebsiteURL}}})},
      {"timestamps", ordered_json{{"start", start}}},
  };
  ordered_json command = {
      {"cmd", "SET_ACTIVITY"},
      {"nonce", std::to_string(nonce)},
      {"args", ordered_json{{"pid", a.Pid}, {"activity", std::move(activity)}}},
  };
  return dumpLenient(command);
}

}  // namespace korvane::discord
