// Helpers for tests that run the engine as a real child process: waiting,
// child-process checks, loopback HTTP requests and a private network
// namespace for the whole test process.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korvane::testsupport {

// Polls pred every 5 ms until it holds or timeout passes; the last result.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Live (non-zombie) direct children of this process.
std::vector<int> ChildPids();

// True when something accepts TCP connections on 127.0.0.1:port.
bool Listening(int port);

struct HttpReply {
  int status = 0;  // 0 when no reply could be read
  std::string body;
};
// One HTTP/1.1 GET to 127.0.0.1:port with extra header lines ("Name: value").
HttpReply HttpGet(int port, const std::string& path, const std::vector<std::string>& headers = {});

// Moves the calling process into a network namespace of its own with the
// loopback interface up, before any thread exists; it vanishes with the
// process, and with it every interface a test made. Needs root; false when
// it did not happen.
bool EnterPrivateNetwork();

}  // namespace korvane::testsupport
