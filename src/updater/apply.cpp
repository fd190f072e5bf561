#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/format.hpp"
#include "base/log.hpp"
#include "updater/archive.hpp"
#include "updater/checksum.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {

namespace {

base::Result<std::filesystem::path> makeTempDir(const std::filesystem::path& root) {
  std::error_code ec;
  const auto base = root.empty() ? std::filesystem::temp_directory_path(ec) : root;
  if (ec) return base::Fail(base::Errorf("create temp dir: %w", base::Error(ec.message())));
  std::string tmpl = (base / "korvane-update-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    return base::Fail(
        base::Errorf("create temp dir: %w", base::Error(base::Fmt("%s: %s", tmpl, std::strerror(errno)))));
  }
  return std::filesystem::path(tmpl);
}

}  // namespace

base::Result<int> ApplyUpdate(const base::Context& ctx, const std::optional<ReleaseInfo>& release,
                              const Installer& installer) {
  if (!release) return base::Fail("release is nil");
  if (release->Asset.URL.empty()) return base::Fail("release asset url is empty");
  base::Log("[update] apply started tag=%s asset=%s", release->TagName, release->Asset.Name);

  auto dir = makeTempDir(installer.TempRoot);
  if (!dir) return base::Fail(dir.error());
  base::Log("[update] temp dir created path=%s", dir->string());

  auto file = downloadFile(ctx, release->Asset.URL, *dir, release->Asset.Name, installer.CAFile);
  if (!file) return base::Fail(file.error());
  // Nothing is unpacked, let alone installed, before the download is proven.
  if (auto verified = verifyChecksum(ctx, *release, *file, installer.CAFile); !verified) {
    return base::Fail(verified.error());
  }

  auto binary = extractBinary(*file, *dir);
  if (!binary) return base::Fail(binary.error());
  if (::chmod(binary->c_str(), 0755) != 0) {
    return base::Fail(base::Errorf("chmod update binary: %w", base::Error(std::strerror(errno))));
  }
  if (const auto err = ctx.Err()) return base::Fail(*err);
  base::Log("[update] installing update");
  auto pid = installAndRestart(*binary, installer);
  if (!pid) return base::Fail(pid.error());
  return static_cast<int>(*pid);
}

}  // namespace korvane::updater
