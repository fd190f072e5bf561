#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/format.hpp"
#include "base/log.hpp"
#include "updater/archive.hpp"

namespace korvane::updater {

namespace {

using ZipPtr = std::unique_ptr<zip_t, decltype(&zip_discard)>;

struct ZipEntry {
  ArchiveEntry entry;
  zip_uint64_t index = 0;
  bool directory = false;
};

ZipEntry readEntry(zip_t* za, zip_uint64_t index) {
  ZipEntry z;
  z.index = index;
  const char* name = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
  z.entry.Name = name ? name : "";
  zip_uint8_t opsys = ZIP_OPSYS_DEFAULT;
  zip_uint32_t attributes = 0;
  zip_file_get_external_attributes(za, index, 0, &opsys, &attributes);
  z.directory = !z.entry.Name.empty() && z.entry.Name.back() == '/';
  if (opsys == ZIP_OPSYS_UNIX) {
    const mode_t mode = attributes >> 16;
    const mode_t type = mode & S_IFMT;
    z.directory = z.directory || type == S_IFDIR;
    // Archivers that store only permission bits leave the type empty.
    z.entry.Regular = !z.directory && (type == 0 || type == S_IFREG);
    z.entry.Mode = mode & 0777;
  } else {
    // Other systems record no execute bits.
    z.entry.Regular = !z.directory;
    z.entry.Mode = 0644;
  }
  return z;
}

base::Error errnoError(const std::filesystem::path& path, int err) {
  return base::Error(base::Fmt("%s: %s", path.string(), std::strerror(err)));
}

base::Status copyEntry(zip_t* za, zip_uint64_t index, int fd, const std::filesystem::path& target) {
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(za, index, 0), zip_fclose);
  if (!in) return base::Fail(base::Errorf("open zipped file: %w", base::Error(zip_strerror(za))));
  char buf[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(in.get(), buf, sizeof buf);
    if (n < 0)
      return base::Fail(base::Errorf("write extracted file: %w", base::Error(zip_file_strerror(in.get()))));
    if (n == 0) return {};
    std::size_t off = 0;
    while (off < static_cast<std::size_t>(n)) {
      const ssize_t w = ::write(fd, buf + off, static_cast<std::size_t>(n) - off);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return base::Fail(base::Errorf("write extracted file: %w", errnoError(target, errno)));
      off += static_cast<std::size_t>(w);
    }
  }
}

}  // namespace

base::Result<std::filesystem::path> extractFromZIP(const std::filesystem::path& file,
                                                   const std::filesystem::path& dir) {
  int code = 0;
  ZipPtr za(zip_open(file.c_str(), ZIP_RDONLY, &code), zip_discard);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    base::Error cause(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return base::Fail(base::Errorf("open zip: %w", cause));
  }

  std::vector<ZipEntry> all;
  std::vector<ArchiveEntry> candidates;
  std::vector<ArchiveEntry> refused;
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto z = readEntry(za.get(), static_cast<zip_uint64_t>(i));
    if (z.directory) continue;
    (safeArchiveEntry(z.entry.Name) ? candidates : refused).push_back(z.entry);
    all.push_back(std::move(z));
  }
  auto picked = pickArchiveEntry(candidates);
  if (!picked) {
    // Name the archive's attempt to write elsewhere rather than hiding it.
    if (const auto unsafe = pickArchiveEntry(refused)) {
      return base::Fail(base::Fmt("unsafe zip entry path: %s", unsafe->Name));
    }
    return base::Fail("no executable candidate found in zip");
  }
  base::Log("[update] zip candidate=%s", picked->Name);

  const ZipEntry* chosen = nullptr;
  for (const auto& z : all) {
    if (z.entry.Name == picked->Name) {
      chosen = &z;
      break;
    }
  }
  if (!chosen) return base::Fail("selected zip entry not found");
  std::string name = chosen->entry.Name;
  for (auto& c : name) {
    if (c == '\\') c = '/';
  }
  const auto target = dir / std::filesystem::path(name).filename();
  const std::string rel = target.lexically_normal().lexically_relative(dir.lexically_normal()).string();
  if (!safeArchiveEntry(chosen->entry.Name) || rel.empty() || rel == ".." || rel.rfind("../", 0) == 0 ||
      rel.front() == '/') {
    return base::Fail(base::Fmt("unsafe zip entry path: %s", chosen->entry.Name));
  }

  mode_t mode = chosen->entry.Mode;
  if (mode == 0) mode = 0755;
  if ((mode & 0111) == 0) mode |= 0755;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return base::Fail(base::Errorf("create extracted file: %w", errnoError(target, errno)));
  auto copied = copyEntry(za.get(), chosen->index, fd, target);
  if (::close(fd) != 0 && copied) {
    return base::Fail(base::Errorf("close extracted file: %w", errnoError(target, errno)));
  }
  if (!copied) return base::Fail(copied.error());
  if (::chmod(target.c_str(), mode) != 0) {
    return base::Fail(base::Errorf("set extracted file permissions: %w", errnoError(target, errno)));
  }
  return target;
}

}  // namespace korvane::updater
