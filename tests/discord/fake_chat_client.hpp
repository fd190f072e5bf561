// A stand-in for the chat client: listens on "<dir>/discord-ipc-<n>" and
// decodes every frame it receives.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvane::discord::testing {

struct Frame {
  std::uint32_t Opcode = 0;
  std::string Payload;
  nlohmann::json JSON() const { return nlohmann::json::parse(Payload); }
};

class FakeChatClient {
 public:
  explicit FakeChatClient(std::filesystem::path socketPath) : path_(std::move(socketPath)) {
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
      throw std::runtime_error("fake chat client: cannot listen on " + path_.string());
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeChatClient() { Stop(); }

  // Closes the socket and every connection, as a chat client that quits.
  void Stop() {
    if (!thread_.joinable()) return;
    [[maybe_unused]] auto n = ::write(wake_[1], "x", 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    std::filesystem::remove(path_);
  }

  std::vector<Frame> Frames() const {
    std::lock_guard lock(mu_);
    return frames_;
  }
  int Accepted() const {
    std::lock_guard lock(mu_);
    return accepted_;
  }
  // Waits (bounded against hangs) until at least n frames arrived.
  bool WaitFrames(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [&] { return frames_.size() >= n; });
  }

 private:
  struct Conn {
    int fd;
    std::string buffer;
  };

  void serve() {
    std::vector<Conn> conns;
    for (;;) {
      std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
      for (const auto& c : conns) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) break;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          conns.push_back({fd, {}});
          std::lock_guard lock(mu_);
          ++accepted_;
        }
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        Conn& c = conns[i - 2];
        char buf[4096];
        const ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n <= 0) {
          ::close(c.fd);
          c.fd = -1;
          continue;
        }
        c.buffer.append(buf, static_cast<std::size_t>(n));
        decode(c.buffer);
      }
      std::erase_if(conns, [](const Conn& c) { return c.fd < 0; });
    }
    for (const auto& c : conns) ::close(c.fd);
    ::close(listen_);
  }

  void decode(std::string& buffer) {
    const auto le = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(buffer[at + i]);
      return v;
    };
    while (buffer.size() >= 8 && buffer.size() >= 8 + le(4)) {
      Frame f{le(0), buffer.substr(8, le(4))};
      buffer.erase(0, 8 + f.Payload.size());
      std::lock_guard lock(mu_);
      frames_.push_back(std::move(f));
      changed_.notify_all();
    }
  }

  std::filesystem::path path_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<Frame> frames_;
  int accepted_ = 0;
};

}  // namespace korvane::discord::testing
