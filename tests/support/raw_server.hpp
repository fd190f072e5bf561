// A loopback TCP listener that answers every connection with fixed bytes and
// then closes it cleanly or with a reset; for answers no HTTP server gives.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace korvane::testsupport {

class RawServer {
 public:
  enum class Ending { Close, Reset };
  // host: any loopback address, such as 127.0.0.2.
  RawServer(std::string reply, Ending ending, std::string host = "127.0.0.1");
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string URL() const;
  // Connections accepted so far.
  int Connections() const { return connections_; }

 private:
  void serve();
  std::string reply_;
  Ending ending_;
  std::string host_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> connections_ = 0;
  std::thread thread_;
};

// A loopback port with nothing listening on it.
int ClosedPort();

}  // namespace korvane::testsupport
