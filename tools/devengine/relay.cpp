#include "devengine/relay.hpp"

#include <thread>
#include <vector>

#include "devengine/logger.hpp"
#include "devengine/stats.hpp"

namespace korvane::devengine {
namespace {

constexpr size_t kBufferSize = 32 * 1024;

void pump(Stream& from, Stream& to, void (*count)(int64_t), const std::string* logPrefix) {
  std::vector<char> buf(kBufferSize);
  for (;;) {
    auto n = from.Read(buf.data(), buf.size());
    if (!n && logPrefix) LogError(*logPrefix + n.error().Message());
    if (!n || *n == 0) break;
    if (!to.Write(buf.data(), *n)) {
      from.Close();
      break;
    }
    count(static_cast<int64_t>(*n));
  }
  to.CloseWrite();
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
  std::thread up([&] { pump(client, remote, AddUp, nullptr); });
  pump(remote, client, AddDown, &logPrefix);
  up.join();
  client.Close();
  remote.Close();
}

}  // namespace korvane::devengine
