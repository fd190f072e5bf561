/*
 * Gathers a show request from a socket piece by piece and interprets it once it is complete.
 * RequestReader keeps the bytes between calls, so a caller repeats ReadAvailable until it returns
 * true or its time is up, then asks Shows and ActivationToken; handleShowCommand is such a loop,
 * built on poll.
 */
#include "single/request.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "base/context.hpp"
#include "base/text.hpp"
#include "single/single.hpp"

namespace korvane::single {

namespace {

// The reader's buffer: a longer request is not one.
constexpr std::size_t kBuffer = 4096;

}  // namespace

bool ValidActivationToken(std::string_view token) {
  return !token.empty() && token.size() <= kMaxActivationTokenLength &&
         std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

bool RequestReader::ReadAvailable(int fd) {
  char buf[kBuffer];
  while (got_.size() < kBuffer) {
    // MSG_DONTWAIT keeps this from blocking on a blocking socket too. The size limit means got_
    // never exceeds kBuffer.
    const ssize_t n = ::recv(fd, buf, kBuffer - got_.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) return true;
    got_.append(buf, static_cast<std::size_t>(n));
    if (std::count(got_.begin(), got_.end(), '\n') >= 2) return true;
  }
  return true;
}

// A line that is not there reads as empty; a last line without a newline runs to the end of the
// data.
std::string RequestReader::line(std::size_t index) const {
  std::size_t begin = 0;
  for (std::size_t i = 0; i < index; ++i) {
    begin = got_.find('\n', begin);
    if (begin == std::string::npos) return {};
    ++begin;
  }
  const auto end = got_.find('\n', begin);
  return got_.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool RequestReader::Shows() const {
  const std::string first = line(0);
  return base::EqualFold(base::TrimSpace(first), "show");
}

std::string RequestReader::ActivationToken() const {
  // A full buffer may have cut the token short, so none is taken.
  if (got_.size() >= kBuffer) return {};
  const std::string line1 = line(1);
  const std::string second(base::TrimSpace(line1));
  const std::string key = std::string(kActivationTokenKey) + " ";
  if (second.rfind(key, 0) != 0) return {};
  std::string token(base::TrimSpace(std::string_view(second).substr(key.size())));
  return ValidActivationToken(token) ? token : std::string();
}

void handleShowCommand(int fd, const ShowHandler& onShow) {
  RequestReader reader;
  const auto deadline = base::Clock::now() + kReadLimit;
  while (!reader.ReadAvailable(fd)) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on a zero timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - base::Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
  }
  if (reader.Shows() && onShow) onShow(ShowRequest{reader.ActivationToken()});
}

void handleShowCommand(int fd, const std::function<void()>& onShow) {
  // An empty onShow must stay an empty handler: wrapped in the lambda it would pass the test above
  // and throw when called.
  handleShowCommand(fd, onShow ? ShowHandler([onShow](const ShowRequest&) { onShow(); }) : ShowHandler());
}

}  // namespace korvane::single
