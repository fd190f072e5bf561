// The chat client's IPC framing: a 4-byte opcode and a 4-byte payload
// length, both little-endian, then the JSON payload.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/error.hpp"

namespace korvane::discord {

inline constexpr std::uint32_t kOpHandshake = 0;
inline constexpr std::uint32_t kOpFrame = 1;

std::array<unsigned char, 8> frameHeader(std::uint32_t opcode, std::uint32_t length);

// Writes header and payload to the socket fd as two writes.
base::Status writeFrame(int fd, std::uint32_t opcode, std::string_view payload);

}  // namespace korvane::discord
