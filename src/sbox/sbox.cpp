#include "sbox/sbox.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/format.hpp"

namespace korvane::sbox {
namespace {

std::string tempDir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

std::uint32_t randomNumber() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return static_cast<std::uint32_t>(gen());
}

base::Status writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Config BuildBaseConfig(const Ports& ports) {
  Config config;
  config.Log = {{"level", "info"}};
  config.Inbounds.push_back(
      {.Type = "socks", .Listen = "127.0.0.1", .ListenPort = ports.SOCKS, .Tag = "socks-in"});
  config.Inbounds.push_back(
      {.Type = "http", .Listen = "127.0.0.1", .ListenPort = ports.HTTP, .Tag = "http-in"});
  if (ports.Stats != 0) {
    config.Experimental = {
        {"clash_api",
         {{"external_controller", base::Fmt("127.0.0.1:%d", ports.Stats)}, {"secret", ports.Secret}}}};
  }
  return config;
}

base::Result<std::string> NewStatsSecret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return base::Fail("generate statistics secret: no random bytes");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof bytes);
  for (const unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

base::Result<std::string> WriteConfig(const Config& config) {
  auto text = EncodeConfig(config);
  if (!text) return base::Fail(text.error());

  const std::string dir = tempDir();
  std::string path;
  int fd = -1;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    path = dir + "/sbox-" + std::to_string(randomNumber()) + ".json";
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return base::Fail(base::Fmt("create sing-box config in %s: %s", dir, std::strerror(errno)));

  auto written = writeAll(fd, *text);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const std::string why = written ? std::strerror(errno) : written.error().Message();
    ::unlink(path.c_str());
    return base::Fail(base::Fmt("write sing-box config %s: %s", path, why));
  }
  return path;
}

base::Result<std::string> WriteConfigTemp(JSONMap log, std::vector<Inbound> inbounds,
                                          std::vector<Outbound> outbounds, std::optional<Route> route,
                                          JSONMap dns, JSONMap ntp, JSONMap experimental) {
  return WriteConfig(Config{.Log = std::move(log),
                            .Inbounds = std::move(inbounds),
                            .Outbounds = std::move(outbounds),
                            .Route = std::move(route),
                            .DNS = std::move(dns),
                            .NTP = std::move(ntp),
                            .Experimental = std::move(experimental)});
}

}  // namespace korvane::sbox
