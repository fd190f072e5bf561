// Runs the development engine on a configuration written to a temporary
// folder, and small clients for what it serves.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "support/devengine_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::devengine_test {

using namespace std::chrono_literals;

inline std::string EnginePath() { return (testsupport::DevEngineDir() / "sing-box").string(); }

struct RunningEngine {
  testsupport::TempDir dir;
  std::string configPath;
  std::unique_ptr<testsupport::ChildProcess> proc;

  // The port an inbound or the statistics endpoint got (the fixtures listen
  // on port 0 and read the number from the start line).
  int Port(const std::string& name) const { return testsupport::PortAfter(proc->Output(), name); }
};

inline std::unique_ptr<RunningEngine> StartEngine(const std::string& config,
                                                  const std::map<std::string, std::string>& env = {},
                                                  const std::string& command = "run") {
  auto e = std::make_unique<RunningEngine>();
  e->configPath = (e->dir / "config.json").string();
  e->dir.Write("config.json", config);
  e->proc =
      testsupport::ChildProcess::Start({EnginePath(), command, "-c", e->configPath, "--disable-color"}, env);
  return e;
}

// Waits for the start line; on failure the output explains why.
inline bool Started(const RunningEngine& e) { return e.proc->WaitForOutput("sing-box started", 10s); }

inline int ExitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// A proxy-mode document with direct forwarding on ephemeral ports.
inline std::string DirectConfig(const std::string& secret = "") {
  return R"({
  "log": {"level": "info"},
  "inbounds": [
    {"type": "socks", "listen": "127.0.0.1", "listen_port": 0, "tag": "socks-in"},
    {"type": "http", "listen": "127.0.0.1", "listen_port": 0, "tag": "http-in"}
  ],
  "outbounds": [{"type": "direct", "tag": "direct"}],
  "experimental": {"clash_api": {"external_controller": "127.0.0.1:0", "secret": ")" +
         secret + R"("}}
})";
}

}  // namespace korvane::devengine_test
