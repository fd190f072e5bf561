// Writing the engine resource out to the user cache, once per distinct image.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "base/dirs.hpp"
#include "base/format.hpp"
#include "sbox/handle.hpp"

namespace korvane::sbox {

namespace {

namespace fs = std::filesystem;

using Digest = std::array<unsigned char, 32>;

Digest sha256(const void* data, std::size_t size) {
  Digest out{};
  unsigned int len = 0;
  EVP_Digest(data, size, out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xf];
  }
  return out;
}

// True when path is a readable regular file holding exactly bytes.
bool holdsSameBytes(const fs::path& path, std::span<const unsigned char> bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != bytes.size() || ec) {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::string data(bytes.size(), '\0');
  if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
    return false;
  }
  return sha256(data.data(), data.size()) == sha256(bytes.data(), bytes.size());
}

std::string randomPart() {
  std::random_device rd;
  std::uniform_int_distribution<std::uint32_t> dist;
  return base::Fmt("%d", dist(rd));
}

base::Result<std::string> cacheDir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    if (xdg[0] != '/') {
      return base::Fail("path in $XDG_CACHE_HOME is relative");
    }
    return std::string(xdg);
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return (fs::path(home) / ".cache").string();
  }
  return base::Fail("neither $XDG_CACHE_HOME nor $HOME are defined");
}

}  // namespace

base::Result<std::string> writeOnceVersioned(std::string_view name, std::string_view ext,
                                             std::span<const unsigned char> bytes) {
  if (bytes.empty()) {
    return base::Fail(base::Fmt("no embedded %s%s", name, ext));
  }
  Digest digest = sha256(bytes.data(), bytes.size());
  return writeEmbedded(base::Fmt("%s-%s%s", name, hex(digest.data(), 8), ext), bytes);
}

base::Result<std::string> writeEmbedded(std::string_view fileName, std::span<const unsigned char> bytes) {
  auto dir = cacheDir();
  if (!dir) {
    return base::Fail(dir.error());
  }
  return writeEmbeddedIn((fs::path(*dir) / "Korvane" / "bin").string(), fileName, bytes);
}

base::Result<std::string> writeEmbeddedIn(const std::string& dir, std::string_view fileName,
                                          std::span<const unsigned char> bytes) {
  std::error_code ec;
  fs::path d(dir);
  if (auto made = base::MakePrivateDirs(d); !made) return base::Fail(made.error());
  fs::path target = d / std::string(fileName);
  if (holdsSameBytes(target, bytes)) {
    return target.string();
  }
  fs::path tmp = d / base::Fmt("%s-%s.tmp", fileName, randomPart());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return base::Fail(base::Fmt("open %s: %s", tmp.string(), std::strerror(errno)));
  }
  auto fail = [&](std::string what) -> base::Result<std::string> {
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return base::Fail(base::Fmt("%s %s: %s", what, tmp.string(), std::strerror(err)));
  };
  if (::fchmod(fd, 0700) != 0) {
    return fail("chmod");
  }
  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write");
    off += static_cast<std::size_t>(n);
  }
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) {
    return fail("close");
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return fail("rename");
  }
  return target.string();
}

}  // namespace korvane::sbox
