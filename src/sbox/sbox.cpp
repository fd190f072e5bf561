#include "sbox/sbox.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/format.hpp"

namespace korvane::sbox {
namespace {

constexpr std::string_view kConfigPrefix = "sbox-";
constexpr std::string_view kConfigSuffix = ".json";

bool isOwnDirectory(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string configDirPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && isOwnDirectory(runtime)) return std::string(runtime) + "/korvane";
  const char* tmp = std::getenv("TMPDIR");
  return base::Fmt("%s/korvane-%d", tmp && *tmp ? tmp : "/tmp", ::geteuid());
}

// The directory at path, made when create is set and it is missing. Another
// user's directory, or a symlink, in a shared place is never used.
base::Status checkConfigDir(const std::string& path, bool create) {
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::Fail(base::Fmt("create sing-box config directory %s: %s", path, std::strerror(errno)));
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return base::Fail(base::Fmt("sing-box config directory %s: %s", path, std::strerror(errno)));
  }
  if (!S_ISDIR(st.st_mode))
    return base::Fail(base::Fmt("sing-box config directory %s: not a directory", path));
  if (st.st_uid != ::geteuid()) {
    return base::Fail(base::Fmt("sing-box config directory %s: owned by another user", path));
  }
  // Exactly 0700, whatever the umask or an earlier run left.
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    return base::Fail(base::Fmt("sing-box config directory %s: %s", path, std::strerror(errno)));
  }
  return {};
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

base::Result<std::string> ConfigDir() {
  std::string dir = configDirPath();
  if (auto st = checkConfigDir(dir, true); !st) return base::Fail(st.error());
  return dir;
}

base::Status RemoveStaleConfigs() {
  const std::string dir = configDirPath();
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 && errno == ENOENT) return {};
  if (auto checked = checkConfigDir(dir, false); !checked) return checked;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return base::Fail(base::Fmt("read sing-box config directory %s: %s", dir, ec.message()));
  std::optional<base::Error> first;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kConfigPrefix) || !name.ends_with(kConfigSuffix)) continue;
    if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT && !first) {
      first = base::Error(
          base::Fmt("remove stale sing-box config %s: %s", entry.path().string(), std::strerror(errno)));
    }
  }
  if (first) return base::Fail(*first);
  return {};
}

base::Result<std::string> WriteConfig(const Config& config) {
  auto text = EncodeConfig(config);
  if (!text) return base::Fail(text.error());

  auto configDir = ConfigDir();
  if (!configDir) return base::Fail(configDir.error());
  const std::string& dir = *configDir;
  std::string path;
  int fd = -1;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    path =
        dir + "/" + std::string(kConfigPrefix) + std::to_string(randomNumber()) + std::string(kConfigSuffix);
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
