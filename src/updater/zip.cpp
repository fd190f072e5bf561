#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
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

base::Error tooLarge(std::uint64_t maxBytes) {
  return base::Error(base::Fmt("extracted file is larger than %d bytes", maxBytes));
}

base::Status copyEntry(zip_t* za, zip_uint64_t index, int fd, const std::filesystem::path& target,
                       std::uint64_t maxBytes) {
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(za, index, 0), zip_fclose);
  if (!in) return base::Fail(base::Errorf("open zipped file: %w", base::Error(zip_strerror(za))));
  char buf[64 * 1024];
  std::uint64_t written = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(in.get(), buf, sizeof buf);
    if (n < 0)
      return base::Fail(base::Errorf("write extracted file: %w", base::Error(zip_file_strerror(in.get()))));
    if (n == 0) return {};
    // The declared size was checked before; this holds whatever it said.
    written += static_cast<std::uint64_t>(n);
    if (written > maxBytes) return base::Fail(base::Errorf("write extracted file: %w", tooLarge(maxBytes)));
    std::size_t off = 0;
    while (off < static_cast<std::size_t>(n)) {
      const ssize_t w = ::write(fd, buf + off, static_cast<std::size_t>(n) - off);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return base::Fail(base::Errorf("write extracted file: %w", errnoError(target, errno)));
      off += static_cast<std::size_t>(w);
    }
  }
}

std::vector<ArchiveEntry> entriesOf(const std::vector<ZipEntry>& zipped) {
  std::vector<ArchiveEntry> out;
  for (const auto& z : zipped) out.push_back(z.entry);
  return out;
}

}  // namespace

base::Result<std::filesystem::path> extractFromZIP(const std::filesystem::path& file,
                                                   const std::filesystem::path& dir, std::uint64_t maxBytes) {
  int code = 0;
  ZipPtr za(zip_open(file.c_str(), ZIP_RDONLY, &code), zip_discard);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    base::Error cause(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return base::Fail(base::Errorf("open zip: %w", cause));
  }

  std::vector<ZipEntry> candidates;
  std::vector<ZipEntry> refused;
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto z = readEntry(za.get(), static_cast<zip_uint64_t>(i));
    if (z.directory) continue;
    (safeArchiveEntry(z.entry.Name) ? candidates : refused).push_back(std::move(z));
  }
  const auto picked = pickArchiveEntry(entriesOf(candidates));
  if (!picked) {
    // Name the archive's attempt to write elsewhere rather than hiding it.
    if (const auto unsafe = pickArchiveEntry(entriesOf(refused))) {
      return base::Fail(base::Fmt("unsafe zip entry path: %s", refused[*unsafe].entry.Name));
    }
    return base::Fail("no executable candidate found in zip");
  }
  // The picked entry itself: another entry may carry the same name.
  const ZipEntry& chosen = candidates[*picked];
  base::Log("[update] zip candidate=%s", chosen.entry.Name);

  std::string name = chosen.entry.Name;
  for (auto& c : name) {
    if (c == '\\') c = '/';
  }
  const auto target = dir / std::filesystem::path(name).filename();
  const std::string rel = target.lexically_normal().lexically_relative(dir.lexically_normal()).string();
  if (rel.empty() || rel == ".." || rel.rfind("../", 0) == 0 || rel.front() == '/') {
    return base::Fail(base::Fmt("unsafe zip entry path: %s", chosen.entry.Name));
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za.get(), chosen.index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0 &&
      st.size > maxBytes) {
    return base::Fail(base::Errorf("open zipped file: %w", tooLarge(maxBytes)));
  }

  mode_t mode = chosen.entry.Mode;
  if (mode == 0) mode = 0755;
  if ((mode & 0111) == 0) mode |= 0755;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return base::Fail(base::Errorf("create extracted file: %w", errnoError(target, errno)));
  auto copied = copyEntry(za.get(), chosen.index, fd, target, maxBytes);
  if (::close(fd) != 0 && copied) {
    copied = base::Fail(base::Errorf("close extracted file: %w", errnoError(target, errno)));
  }
  if (!copied) {
    ::unlink(target.c_str());
    return base::Fail(copied.error());
  }
  if (::chmod(target.c_str(), mode) != 0) {
    return base::Fail(base::Errorf("set extracted file permissions: %w", errnoError(target, errno)));
  }
  return target;
}

}  // namespace korvane::updater
