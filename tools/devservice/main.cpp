// devservice: runs the development service until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "devservice/server.hpp"

namespace {

void usage() {
  std::fprintf(
      stderr,
      "usage: devservice [--http] [--port N] [--cert-dir DIR] [--seed FILE] [--feed DIR]\n"
      "                  [--fault PREFIX=RULE]...\n"
      "  RULE: comma-separated status=N, delay=MS, gzip, gzip-noheader, malformed, body=TEXT (last)\n");
}

}  // namespace

int main(int argc, char** argv) {
  using korvane::devservice::Options;
  Options options;
  options.CertDir = "devservice-certs";
  std::vector<std::pair<std::string, korvane::devservice::Fault>> faults;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--http") {
      options.TLS = false;
    } else if (arg == "--port") {
      options.Port = std::atoi(value().c_str());
    } else if (arg == "--cert-dir") {
      options.CertDir = value();
    } else if (arg == "--seed") {
      options.SeedFile = value();
    } else if (arg == "--feed") {
      options.FeedDir = value();
    } else if (arg == "--fault") {
      std::string rule = value();
      auto eq = rule.find('=');
      auto fault = eq == std::string::npos ? korvane::base::Result<korvane::devservice::Fault>(
                                                 std::unexpected(korvane::base::Error("missing '='")))
                                           : korvane::devservice::ParseFault(rule.substr(eq + 1));
      if (!fault) {
        std::fprintf(stderr, "devservice: --fault %s: %s\n", rule.c_str(), fault.error().Message().c_str());
        return 2;
      }
      faults.emplace_back(rule.substr(0, eq), *fault);
    } else {
      usage();
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start

  auto server = korvane::devservice::Server::Start(options);
  if (!server) {
    std::fprintf(stderr, "devservice: %s\n", server.error().Message().c_str());
    return 1;
  }
  for (const auto& [prefix, fault] : faults) (*server)->SetFault(prefix, fault);
  std::printf("devservice listening on %s\n", (*server)->BaseURL().c_str());
  if (!(*server)->CAFile().empty()) std::printf("CA certificate: %s\n", (*server)->CAFile().c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&signals, &sig);
  (*server)->Stop();
  return 0;
}
