#include "devengine/relay.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "devengine/logger.hpp"
#include "devengine/stats.hpp"

namespace korvane::devengine {
namespace {

constexpr size_t kBufferSize = 32 * 1024;
// Once the client has stopped sending, a remote that sends nothing for this
// long is given up (v2ray's own "downlinkOnly" default).
constexpr auto kDownlinkOnly = std::chrono::seconds(5);

struct Progress {
  std::mutex mu;
  std::condition_variable cv;
  bool downDone = false;
  std::atomic<int64_t> downBytes{0};
  std::atomic<bool> remoteCut{false};
};

void pumpUp(Stream& client, Stream& remote) {
  std::vector<char> buf(kBufferSize);
  for (;;) {
    auto n = client.Read(buf.data(), buf.size());
    if (!n || *n == 0) break;
    if (!remote.Write(buf.data(), *n)) {
      client.Close();
      break;
    }
    AddUp(static_cast<int64_t>(*n));
  }
  remote.CloseWrite();
}

void pumpDown(Stream& remote, Stream& client, Progress& p, const std::string& logPrefix) {
  std::vector<char> buf(kBufferSize);
  for (;;) {
    auto n = remote.Read(buf.data(), buf.size());
    if (!n && !p.remoteCut) LogError(logPrefix + n.error().Message());
    if (!n || *n == 0) break;
    if (!client.Write(buf.data(), *n)) {
      remote.Close();
      break;
    }
    AddDown(static_cast<int64_t>(*n));
    p.downBytes += static_cast<int64_t>(*n);
  }
  client.CloseWrite();
}

}  // namespace

void Relay(Stream& client, Stream& remote, const std::string& pendingUp, const std::string& logPrefix) {
  if (!pendingUp.empty()) {
    if (auto ok = remote.Write(pendingUp); !ok) {
      LogError(logPrefix + ok.error().Message());
      return;
    }
    AddUp(static_cast<int64_t>(pendingUp.size()));
  }
  Progress p;
  std::thread down([&] {
    pumpDown(remote, client, p, logPrefix);
    std::lock_guard lock(p.mu);
    p.downDone = true;
    p.cv.notify_all();
  });
  pumpUp(client, remote);
  {
    std::unique_lock lock(p.mu);
    for (;;) {
      int64_t seen = p.downBytes;
      if (p.cv.wait_for(lock, kDownlinkOnly, [&] { return p.downDone; })) break;
      if (p.downBytes != seen) continue;
      p.remoteCut = true;
      if (p.downBytes == 0) {
        LogError(logPrefix +
                 "no answer from the server before the client left (the server refused the request or the "
                 "destination is silent)");
      }
      remote.Close();
      break;
    }
  }
  down.join();
  client.Close();
  remote.Close();
}

}  // namespace korvane::devengine
