#include "session/cache.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/dirs.hpp"
#include "base/format.hpp"
#include "base/text.hpp"
#include "session/cipher.hpp"

namespace korvane::session {
namespace {

base::Error sysError(const char* op, const std::filesystem::path& path, int err) {
  return base::Error(base::Fmt("%s %s: %s", op, path.string(), std::strerror(err)));
}

base::Result<std::string> readFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Fail(sysError("open", path, errno));
  std::string data;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return base::Fail(sysError("read", path, err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

// Writes the file whole in place, owner-only even when it existed before.
base::Status writeFile(const std::filesystem::path& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return base::Fail(sysError("open", path, errno));
  if (::fchmod(fd, 0600) != 0) {
    int err = errno;
    ::close(fd);
    return base::Fail(sysError("chmod", path, err));
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return base::Fail(sysError("write", path, err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return base::Fail(sysError("close", path, errno));
  return {};
}

base::Status makeDirs(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
      return base::Fail(sysError("mkdir", partial, errno));
  }
  return {};
}

}  // namespace

base::Result<std::filesystem::path> defaultCacheFilePath() {
  auto config = base::UserConfigDir();
  if (!config) return base::Fail(config.error());
  return *config / "Korvane" / "session-cache.json";
}

base::Result<std::string> Store::encryptCache(std::string_view plaintext) const {
  auto key = loadOrCreateCacheKey(*keyring);
  if (!key) return base::Fail(key.error());
  auto sealed = sealCache(*key, plaintext);
  if (!sealed) return base::Fail(sealed.error());
  return std::string(kCachePrefix) + base::Base64Encode(*sealed, kStoredBase64);
}

base::Result<std::string> Store::decryptCache(std::string_view text) const {
  auto key = loadOrCreateCacheKey(*keyring);
  if (!key) return base::Fail(key.error());
  if (text.starts_with(kCachePrefix)) text.remove_prefix(kCachePrefix.size());
  auto raw = base::Base64Decode(text, kStoredBase64);
  if (!raw) return base::Fail(raw.error());
  if (raw->size() < kNonceSize) return base::Fail("encrypted cache too short");
  return openCache(*key, *raw);
}

// The plain JSON holds the share links (with their user ids); it is wiped
// once sealed or parsed.
base::Result<std::string> Store::MarshalCache(const Cache& cache) const {
  std::string json = cacheJSON(cache);
  auto text = encryptCache(json);
  OPENSSL_cleanse(json.data(), json.size());
  return text;
}

base::Result<Cache> Store::UnmarshalCache(std::string_view data) const {
  std::string_view text = base::TrimSpace(data);
  if (text.size() > 16 && text.starts_with(kCachePrefix)) {
    auto plain = decryptCache(text);
    if (!plain) return base::Fail(plain.error());
    auto cache = parseCacheJSON(*plain);
    OPENSSL_cleanse(plain->data(), plain->size());
    return cache;
  }
  return parseCacheJSON(text);
}

base::Status Store::SaveCache(Cache& cache) const {
  cache.UpdatedAt = std::chrono::system_clock::now();
  auto path = cachePath();
  if (!path) return base::Fail(path.error());
  if (auto st = makeDirs(path->parent_path()); !st) return st;
  auto text = MarshalCache(cache);
  if (!text) return base::Fail(text.error());
  return writeFile(*path, *text);
}

base::Result<Cache> Store::LoadCache() const {
  auto path = cachePath();
  if (!path) return base::Fail(path.error());
  auto data = readFile(*path);
  if (!data) return base::Fail(data.error());
  bool encrypted = base::TrimSpace(*data).starts_with(kCachePrefix);
  auto cache = UnmarshalCache(*data);
  if (!cache) return cache;
  if (cache->Username.empty() || cache->Links.empty()) return base::Fail("empty session cache");
  if (!encrypted) {
    Cache copy = *cache;
    (void)SaveCache(copy);  // best effort: the plain file is still readable
  }
  return cache;
}

base::Status Store::DeleteCache() const {
  auto path = cachePath();
  if (!path) return base::Fail(path.error());
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) return base::Fail(sysError("remove", *path, errno));
  (void)keyring->Delete(kKeyringService, kCacheKeyEntry);
  return {};
}

base::Result<std::string> Store::LoadToken() const { return keyring->Get(kKeyringService, kTokenEntry); }
base::Status Store::SaveToken(std::string_view token) const {
  return keyring->Set(kKeyringService, kTokenEntry, token);
}
base::Status Store::DeleteToken() const { return keyring->Delete(kKeyringService, kTokenEntry); }

const Store& DefaultStore() {
  static const Store store{NewSecretServiceKeyring(), defaultCacheFilePath};
  return store;
}

base::Status SaveCache(Cache& cache) { return DefaultStore().SaveCache(cache); }
base::Result<Cache> LoadCache() { return DefaultStore().LoadCache(); }
base::Status DeleteCache() { return DefaultStore().DeleteCache(); }
base::Result<std::string> MarshalCache(const Cache& cache) { return DefaultStore().MarshalCache(cache); }
base::Result<Cache> UnmarshalCache(std::string_view data) { return DefaultStore().UnmarshalCache(data); }
base::Result<std::string> LoadToken() { return DefaultStore().LoadToken(); }
base::Status SaveToken(std::string_view token) { return DefaultStore().SaveToken(token); }
base::Status DeleteToken() { return DefaultStore().DeleteToken(); }

}  // namespace korvane::session
