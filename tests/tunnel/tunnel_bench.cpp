// Throughput of a 256 MiB download through the client's configuration, the
// development engine and v2ray over loopback, next to the same download
// through v2ray alone as both client and server. Run by hand:
//   <build>/tests/tunnel/tunnel_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

#include "sbox/builders.hpp"
#include "support/devengine_peers.hpp"
#include "urlparse/urlparse.hpp"

namespace {

using namespace korvane;
using namespace std::chrono_literals;

constexpr int64_t kTransfer = 256LL * 1024 * 1024;
const char* kUuid = "3e1f2a4b-5c6d-4e7f-8a9b-0c1d2e3f4a5b";

int listenLoopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
  ::listen(fd, 16);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// Sends kTransfer bytes to every connection, then closes it.
class Source {
 public:
  Source() : fd_(listenLoopback(&port_)) {
    thread_ = std::thread([this] {
      std::vector<char> block(1 << 20, 'k');
      for (;;) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        std::thread([c, &block] {
          for (int64_t sent = 0; sent < kTransfer;) {
            ssize_t n =
                ::send(c, block.data(), std::min<int64_t>(block.size(), kTransfer - sent), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += n;
          }
          ::close(c);
        }).detach();
      }
    });
  }
  ~Source() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }

 private:
  int port_ = 0;
  int fd_;
  std::thread thread_;
};

// One SOCKS5 CONNECT through socksPort to the source; the bytes read.
int64_t downloadVia(int socksPort, int target) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(socksPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  unsigned char req[] = {5,
                         1,
                         0,
                         5,
                         1,
                         0,
                         1,
                         127,
                         0,
                         0,
                         1,
                         static_cast<unsigned char>(target >> 8),
                         static_cast<unsigned char>(target)};
  (void)!::send(fd, req, sizeof req, MSG_NOSIGNAL);
  unsigned char hello[2], reply[10];
  if (::recv(fd, hello, 2, MSG_WAITALL) != 2 || ::recv(fd, reply, 10, MSG_WAITALL) != 10 || reply[1] != 0) {
    ::close(fd);
    return -1;
  }
  std::vector<char> buf(1 << 20);
  int64_t total = 0;
  for (;;) {
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    total += n;
  }
  ::close(fd);
  return total;
}

struct World {
  ~World() {
    clients.clear();  // engines stop before their files go
    for (const auto& f : configFiles) std::filesystem::remove(f);
  }
  testsupport::TempDir dir;
  std::vector<std::string> configFiles;
  Source source;
  std::map<std::string, std::unique_ptr<testsupport::V2rayServer>> servers;
  std::vector<std::unique_ptr<testsupport::ChildProcess>> clients;
  std::map<std::string, int> socksPorts;  // by path name
  std::map<std::string, double> mibPerSecond;
};
World* world = nullptr;

bool startPaths(World& w) {
  for (const char* protocol : {"vless", "vmess"}) {
    auto server = std::make_unique<testsupport::V2rayServer>(
        testsupport::V2rayInbound{protocol, "tcp", false, kUuid}, w.dir, nullptr);
    if (!server->Ok()) return false;
    int serverPort = server->Port();
    w.servers[protocol] = std::move(server);

    // The client's own configuration for the share link, run by the
    // development engine.
    std::string link =
        testsupport::ShareLink(testsupport::V2rayInbound{protocol, "tcp", false, kUuid}, serverPort, kUuid);
    auto parsed = urlparse::ParseLink(link);
    if (!parsed) return false;
    int socks = testsupport::FreeLoopbackPort();
    sbox::Ports ports{socks, testsupport::FreeLoopbackPort(), testsupport::FreeLoopbackPort(), ""};
    auto file = sbox::NewForLink(*parsed, ports, std::nullopt);
    if (!file) return false;
    w.configFiles.push_back((*file)->CfgPath);
    auto engine = testsupport::ChildProcess::Start(
        {(testsupport::DevEngineDir() / "sing-box").string(), "run", "-c", (*file)->CfgPath, "--disable-color"});
    if (!engine->WaitForOutput("sing-box started", 10s)) return false;
    w.clients.push_back(std::move(engine));
    w.socksPorts[std::string("devengine/") + protocol] = socks;

    // v2ray as the client too.
    int v2socks = testsupport::FreeLoopbackPort();
    std::string user = std::string(protocol) == "vless"
                           ? R"({"id":")" + std::string(kUuid) + R"(","encryption":"none"})"
                           : R"({"id":")" + std::string(kUuid) + R"(","alterId":0,"security":"aes-128-gcm"})";
    std::string config = R"({"log":{"loglevel":"warning"},"inbounds":[{"listen":"127.0.0.1","port":)" +
                         std::to_string(v2socks) +
                         R"(,"protocol":"socks","settings":{"udp":false}}],"outbounds":[{"protocol":")" +
                         protocol + R"(","settings":{"vnext":[{"address":"127.0.0.1","port":)" +
                         std::to_string(serverPort) + R"(,"users":[)" + user + "]}]}}]}";
    std::string path = (w.dir / (std::string("client-") + protocol + ".json")).string();
    std::ofstream(path) << config;
    auto v2client = testsupport::ChildProcess::Start({"/usr/bin/v2ray", "-config", path});
    if (!v2client->WaitForOutput("started", 10s)) return false;
    w.clients.push_back(std::move(v2client));
    w.socksPorts[std::string("v2ray/") + protocol] = v2socks;
  }
  std::this_thread::sleep_for(300ms);
  return true;
}

void BM_Download(benchmark::State& state, const std::string& path) {
  int socks = world->socksPorts.at(path);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int64_t got = downloadVia(socks, world->source.Port());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (got != kTransfer) {
      state.SkipWithError("short transfer");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kTransfer);
  world->mibPerSecond[path] = static_cast<double>(state.iterations()) * 256.0 / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World w;
  world = &w;
  if (!startPaths(w)) {
    std::fprintf(stderr, "could not start the engines and v2ray\n");
    return 1;
  }
  for (const char* path : {"devengine/vless", "v2ray/vless", "devengine/vmess", "v2ray/vmess"}) {
    benchmark::RegisterBenchmark(("Download256MiB/" + std::string(path)).c_str(),
                                 [p = std::string(path)](benchmark::State& s) { BM_Download(s, p); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  }
  benchmark::RunSpecifiedBenchmarks();
  for (const char* protocol : {"vless", "vmess"}) {
    double ours = w.mibPerSecond[std::string("devengine/") + protocol];
    double theirs = w.mibPerSecond[std::string("v2ray/") + protocol];
    if (ours > 0 && theirs > 0) {
      std::printf("%s: development engine %.0f MiB/s, v2ray alone %.0f MiB/s, ratio %.2f\n", protocol, ours,
                  theirs, ours / theirs);
    }
  }
  benchmark::Shutdown();
  return 0;
}
