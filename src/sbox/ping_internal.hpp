// The probe's steps, shared by its files and its tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::sbox::internal {

struct DialTarget {
  std::string address;  // "host:port", IPv6 literals in brackets
  std::string host;     // without brackets
  int port = 0;
  bool tls = false;
  std::string serverName;
  bool verify = false;
};

DialTarget pingTarget(const urlparse::Link& link);

// One TCP connection (and TLS handshake when asked) to target within timeout,
// closed at once. The error is the dial's or the handshake's.
base::Status dialOnce(const DialTarget& target, std::chrono::nanoseconds timeout);

// Middle of the sorted times; the floor of the mean of the two middle ones
// for an even count. times must not be empty.
std::chrono::nanoseconds medianOf(std::vector<std::chrono::nanoseconds> times);

}  // namespace korvane::sbox::internal
