// Stands in for the entry: "probe IDENTIFIER OUTFILE". Runs the
// single-instance step as the entry does (retrying for up to 5 seconds when
// started as a relaunch), writes "first" or "second" to OUTFILE, and as the
// first instance holds the port until it receives "show".
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "single/single.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string id = argv[1];
  const char* relaunch = std::getenv("KORVANE_RELAUNCH");
  const bool isRelaunch = relaunch && std::strcmp(relaunch, "1") == 0;
  ::unsetenv("KORVANE_RELAUNCH");

  bool first = korvane::single::EnsureOrSignal(id);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!first && isRelaunch && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first = korvane::single::EnsureOrSignal(id);
  }

  std::mutex mu;
  std::condition_variable cv;
  bool shown = false;
  std::shared_ptr<korvane::single::Listener> listener;
  if (first) {
    listener = korvane::single::StartListener(id, [&] {
      std::lock_guard lock(mu);
      shown = true;
      cv.notify_all();
    });
  }
  {
    std::ofstream out(std::string(argv[2]) + ".tmp");
    out << (first ? (listener ? "first" : "first-unbound") : "second");
  }
  std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]);
  if (!listener) return first ? 4 : 3;
  // The test ends a first instance by asking it to show itself.
  std::unique_lock lock(mu);
  cv.wait_for(lock, std::chrono::seconds(30), [&] { return shown; });
  listener->Close();
  return 0;
}
