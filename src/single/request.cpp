#include "single/request.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "base/context.hpp"
#include "single/single.hpp"

namespace korvane::single {

namespace {

// The reader's buffer: a longer first line is not a request.
constexpr std::size_t kBuffer = 4096;

}  // namespace

bool RequestReader::ReadAvailable(int fd) {
  char buf[kBuffer];
  while (got_.size() < kBuffer) {
    const ssize_t n = ::recv(fd, buf, kBuffer - got_.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) return true;
    const auto before = got_.size();
    got_.append(buf, static_cast<std::size_t>(n));
    if (got_.find('\n', before) != std::string::npos) return true;
  }
  return true;
}

bool RequestReader::Shows() const {
  std::string line = got_.substr(0, got_.find('\n'));
  std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto first = line.find_first_not_of(" \t\r\n\v\f");
  const auto last = line.find_last_not_of(" \t\r\n\v\f");
  return first != std::string::npos && line.substr(first, last - first + 1) == "show";
}

void handleShowCommand(int fd, const std::function<void()>& onShow) {
  RequestReader reader;
  const auto deadline = base::Clock::now() + kReadLimit;
  while (!reader.ReadAvailable(fd)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - base::Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
  }
  if (reader.Shows() && onShow) onShow();
}

}  // namespace korvane::single
