// A client's single-instance step as a real process.
//   probe ID               exits 0 when it was first, 3 when it signalled another
//   probe --race ID N      writes one byte to stdout, waits for the end of
//                          stdin (the start), then runs the check; as the
//                          first it listens and exits 0 once N show requests
//                          came (5 after 20 s, 4 without a listener); 3 when
//                          it signalled another
//   probe --listen ID FDS  limits itself to FDS descriptors, listens, writes
//                          "ready\n" and exits 0 at the first show request
//                          (5 after 30 s, 4 without a listener)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "single/single.hpp"

namespace {

// Listens on id and waits for want show requests.
int listenFor(const std::string& id, int want, std::chrono::seconds bound, bool sayReady) {
  std::mutex mu;
  std::condition_variable cv;
  int shows = 0;
  auto listener = korvane::single::StartListener(id, [&] {
    std::lock_guard lock(mu);
    ++shows;
    cv.notify_all();
  });
  if (!listener) return 4;
  if (sayReady && ::write(1, "ready\n", 6) != 6) return 2;
  std::unique_lock lock(mu);
  const bool all = cv.wait_for(lock, bound, [&] { return shows >= want; });
  lock.unlock();
  listener->Close();
  return all ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return korvane::single::EnsureOrSignal(argv[1]) ? 0 : 3;
  if (argc != 4) return 2;
  const std::string mode = argv[1], id = argv[2];
  const int n = std::stoi(argv[3]);
  if (mode == "--race") {
    if (::write(1, "r", 1) != 1) return 2;
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    if (!korvane::single::EnsureOrSignal(id)) return 3;
    return listenFor(id, n, std::chrono::seconds(20), false);
  }
  if (mode == "--listen") {
    const rlimit limit{static_cast<rlim_t>(n), static_cast<rlim_t>(n)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    return listenFor(id, 1, std::chrono::seconds(30), true);
  }
  return 2;
}
