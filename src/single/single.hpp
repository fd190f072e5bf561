// One client per user and computer: a loopback port derived from a fixed
// identifier and the user id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvane::single {

// "127.0.0.1:<port>", the port being 30000 + FNV-1a-32(identifier ":" uid) %
// 20000 for this process's real user id, so that every user of the computer
// has a port of their own.
std::string portFor(const std::string& identifier);
std::uint16_t portNumberFor(const std::string& identifier);
std::uint16_t portNumberFor(const std::string& identifier, uid_t uid);

// How long an accepted connection may take to send its request.
inline constexpr std::chrono::milliseconds kReadLimit{1500};

// The show request is the line "show"; a start that was given an activation
// token (Wayland's XDG activation) sends it on a second line,
// "activation-token <token>". Instances that only know the first line still
// show themselves.
inline constexpr std::string_view kActivationTokenKey = "activation-token";
// Longer tokens are not taken: those of the compositors are far shorter.
inline constexpr std::size_t kMaxActivationTokenLength = 256;

// A token fit to pass on: 1 to kMaxActivationTokenLength printable ASCII
// characters without spaces. It comes from another process and goes to the
// environment and the compositor, so nothing else is taken.
bool ValidActivationToken(std::string_view token);

// True when this process is the first instance: it has bound and listens on
// the port, and keeps that socket for StartListener, so of any number of
// processes started at once exactly one is first. False after another
// instance was asked to show itself, with activationToken when it is valid.
// Also true, without a socket, when the port can be neither bound nor
// reached. Any thread.
bool EnsureOrSignal(const std::string& identifier, std::string_view activationToken = {});

// What a second start asked for.
struct ShowRequest {
  std::string activationToken;  // empty, or one that passed ValidActivationToken
};
using ShowHandler = std::function<void(const ShowRequest&)>;

// The running listener. Close() (or dropping the last handle) stops it,
// joins its task and releases the port. Any thread, also from onShow.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void Close() = 0;
};

// Listens on the identifier's port (taking over the socket EnsureOrSignal
// kept, if any) on one background task and returns at once. onShow runs on
// that task for every show request. Returns null (silently) when the port
// cannot be bound.
std::shared_ptr<Listener> StartListener(const std::string& identifier, ShowHandler onShow);
std::shared_ptr<Listener> StartListener(const std::string& identifier, std::function<void()> onShow);

// Reads one request from the connected socket fd, for at most kReadLimit,
// and calls onShow when it is the show request. Does not close fd.
void handleShowCommand(int fd, const ShowHandler& onShow);
void handleShowCommand(int fd, const std::function<void()>& onShow);

}  // namespace korvane::single
