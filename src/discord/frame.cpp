#include "discord/frame.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "base/format.hpp"

namespace korvane::discord {

namespace {

base::Status sendAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL: a chat client that went away must not kill this process.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(base::Fmt("write: %s", std::strerror(errno)));
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

void putLE(unsigned char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::array<unsigned char, 8> frameHeader(std::uint32_t opcode, std::uint32_t length) {
  std::array<unsigned char, 8> h{};
  putLE(h.data(), opcode);
  putLE(h.data() + 4, length);
  return h;
}

base::Status writeFrame(int fd, std::uint32_t opcode, std::string_view payload) {
  if (payload.size() > std::numeric_limits<std::uint32_t>::max())
    return base::Fail("frame payload too large");
  const auto header = frameHeader(opcode, static_cast<std::uint32_t>(payload.size()));
  if (auto st = sendAll(fd, header.data(), header.size()); !st) return st;
  return sendAll(fd, payload.data(), payload.size());
}

}  // namespace korvane::discord
