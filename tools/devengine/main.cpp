// sing-box, the development engine: run -c FILE [--disable-color] | check -c
// FILE | version.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devengine/clash_api.hpp"
#include "devengine/config.hpp"
#include "devengine/inbound.hpp"
#include "devengine/logger.hpp"
#include "devengine/net.hpp"
#include "devengine/router.hpp"
#include "devengine/test_hooks.hpp"
#include "devengine/tun.hpp"

using namespace korvane::devengine;

namespace {

constexpr const char* kVersion = "1.14.0-devengine";

int usage(const std::string& problem) {
  std::fprintf(stderr,
               "Error: %s\nUsage:\n  sing-box run -c FILE [--disable-color]\n  sing-box check -c FILE\n  "
               "sing-box version\n",
               problem.c_str());
  return 1;
}

int run(const std::string& path, bool checkOnly) {
  TestHooks hooks = ReadTestHooks();
  // Signals are taken by sigwait on the main thread; every thread started
  // below inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  if (hooks.ignoreSigterm) {
    ::signal(SIGTERM, SIG_IGN);
  } else {
    sigaddset(&stopSignals, SIGTERM);
  }
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  auto start = std::chrono::steady_clock::now();
  auto cfg = LoadConfig(path);
  if (!cfg) Fatal(cfg.error().Message());
  SetLogLevel(cfg->log_level);
  SetLogDisabled(cfg->log_disabled);

  auto router = Router::New(*cfg);
  if (!router) Fatal("create service: " + router.error().Message());
  if (checkOnly) return 0;

  RunTestHooks(hooks);

  std::vector<int> listeners;
  if (cfg->clash_api) {
    auto fd = StartClashApi(*cfg->clash_api);
    if (!fd) Fatal("start service: " + fd.error().Message());
    listeners.push_back(*fd);
  }
  for (const auto& in : cfg->inbounds) {
    if (in.type == "tun") continue;
    auto fd = StartInbound(in, **router);
    if (!fd) Fatal("start service: " + fd.error().Message());
    listeners.push_back(*fd);
  }
  for (const auto& in : cfg->inbounds) {
    if (in.type != "tun") continue;
    auto open = [in] {
      auto fd = StartTun(in);
      if (!fd) Fatal("start service: " + fd.error().Message());
    };
    if (hooks.tunDelayMs > 0) {
      std::thread([open, ms = hooks.tunDelayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        open();
      }).detach();
    } else {
      open();
    }
  }
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char startedLine[64];
  std::snprintf(startedLine, sizeof startedLine, "sing-box started (%.2fs)", took);
  LogInfo(startedLine);

  for (;;) {
    int sig = 0;
    if (sigwait(&stopSignals, &sig) != 0) continue;
    if (sig == SIGINT || sig == SIGTERM) break;
  }
  // Listeners go first so nothing new is accepted; the TUN descriptor and
  // open connections close with the process.
  for (int fd : listeners) CloseListener(fd);
  LogInfo("sing-box closed");
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("no command given");
  const std::string& command = args[0];
  if (command == "version") {
    std::printf("sing-box version %s\n\nEnvironment: Korvane development engine (C++) linux/amd64\n",
                kVersion);
    return 0;
  }
  if (command != "run" && command != "check") return usage("unknown command \"" + command + "\"");
  std::string config = "config.json";
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-c" || a == "--config") && i + 1 < args.size()) {
      config = args[++i];
    } else if (a.rfind("--config=", 0) == 0) {
      config = a.substr(9);
    } else if (a == "--disable-color") {
      // output is never coloured
    } else if ((a == "-D" || a == "--directory" || a == "-C" || a == "--config-directory") &&
               i + 1 < args.size()) {
      ++i;
    } else {
      return usage("unknown flag: " + a);
    }
  }
  return run(config, command == "check");
}
