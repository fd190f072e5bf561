// A loopback TCP listener that answers every connection with fixed bytes and
// then closes it cleanly or with a reset; for failures no HTTP server makes.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace korvane::api::testing {

class RawServer {
 public:
  enum class Ending { Close, Reset };
  RawServer(std::string reply, Ending ending);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string URL() const;

 private:
  void serve();
  std::string reply_;
  Ending ending_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
};

// A loopback port with nothing listening on it.
int ClosedPort();

}  // namespace korvane::api::testing
