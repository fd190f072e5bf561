/*
 * Derives the loopback port for an identifier and user by hashing both, so separate processes of
 * one user reach the same number without sharing any state.
 */
#include <unistd.h>

#include "base/format.hpp"
#include "single/single.hpp"

namespace korvane::single {

namespace {

constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

}  // namespace

std::uint16_t portNumberFor(const std::string& identifier, uid_t uid) {
  std::uint32_t hash = kFnvOffset;
  // The colon keeps "a1" with uid 0 ("a1:0") apart from "a" with uid 10 ("a:10").
  for (unsigned char c : identifier + ":" + std::to_string(uid)) {
    hash ^= c;
    hash *= kFnvPrime;
  }
  return static_cast<std::uint16_t>(30000 + hash % 20000);
}

std::uint16_t portNumberFor(const std::string& identifier) { return portNumberFor(identifier, ::getuid()); }

std::string portFor(const std::string& identifier) {
  return base::Fmt("127.0.0.1:%d", portNumberFor(identifier));
}

}  // namespace korvane::single
