/*
 * Streams one URL into a file, which is opened only once the answer turns out to be a 200. The
 * sink callbacks share the descriptor, the status and the first file error through captured
 * locals. Any other status collects a short piece of the body for the error message and creates no
 * file. The checks after the transfer decide which failure the caller sees.
 */
#include "updater/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/format.hpp"
#include "base/log.hpp"
#include "updater/fetch.hpp"
#include "updater/text.hpp"

namespace korvane::updater {

namespace {

base::Error errnoError(const std::string& what, int err) {
  return base::Error(base::Fmt("%s: %s", what, std::strerror(err)));
}

// The last path element of an asset name; names that are no file name at
// all (".", "..", empty) are refused rather than written somewhere odd.
base::Result<std::string> fileNameFor(const std::string& name) {
  // Backslashes count as separators too: "a\b.7z" becomes "a/b.7z" and yields "b.7z". A name that
  // ends in a separator leaves an empty element and is refused.
  std::string n = name;
  for (auto& c : n) {
    if (c == '\\') c = '/';
  }
  const auto slash = n.find_last_of('/');
  std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
  if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string::npos) {
    return base::Fail(base::Fmt("invalid asset name %q", name));
  }
  return base;
}

}  // namespace

base::Result<std::filesystem::path> downloadFile(const base::Context& ctx, const std::string& url,
                                                 const std::filesystem::path& dir, const std::string& name,
                                                 const std::string& caFile) {
  auto fileName = fileNameFor(name);
  if (!fileName) return base::Fail(fileName.error());
  const auto target = dir / *fileName;

  int fd = -1;
  int status = 0;
  std::string errorBody;
  std::optional<base::Error> fileError;  // the sink's own failures pass up unwrapped
  const http::Sink sink{
      [&](const http::Head& head) -> base::Status {
        status = head.StatusCode;
        if (status != 200) return {};
        base::Log("[update] downloading asset url=%s", url);
        // A symbolic link already at target makes the open fail, and an ordinary file there is
        // emptied first.
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) return {};
        fileError = base::Errorf("open download destination: %w", errnoError(target, errno));
        return base::Fail(*fileError);
      },
      [&](std::string_view chunk) -> base::Result<http::Next> {
        if (status != 200) {
          // With 500 bytes held and a 100-byte chunk, 12 are taken, the total reaches 512 and the
          // read stops. The subtraction cannot wrap, because errorBody never grows past
          // kSnippetBytes.
          errorBody.append(chunk.substr(0, kSnippetBytes - errorBody.size()));
          return errorBody.size() < kSnippetBytes ? http::Next::More : http::Next::Stop;
        }
        // One write may take only part of the chunk, so the loop goes on with what is left.
        while (!chunk.empty()) {
          const ssize_t n = ::write(fd, chunk.data(), chunk.size());
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            fileError = base::Errorf("write downloaded file: %w", errnoError(target, errno));
            return base::Fail(*fileError);
          }
          chunk.remove_prefix(static_cast<std::size_t>(n));
        }
        return http::Next::More;
      },
      nullptr};
  auto result = http::Stream(ctx, updaterClient(std::chrono::seconds(300), caFile, kMaxDownload, false),
                             http::Request{"GET", url, {}, ""}, sink);

  // The descriptor is closed before any result is judged, so no return below leaks it. A failed
  // close is reported only when the transfer and the status were both fine.
  base::Status closed;
  if (fd >= 0 && ::close(fd) != 0) {
    closed = base::Fail(base::Errorf("write downloaded file: %w", errnoError(target, errno)));
  }
  if (!result) {
    if (fileError) return base::Fail(result.error());
    if (requestFailure(result.error()))
      return base::Fail(base::Errorf("create download request: %w", result.error()));
    return base::Fail(base::Errorf("download update: %w", result.error()));
  }
  if (status != 200) return base::Fail(base::Fmt("download status %d: %s", status, bodySnippet(errorBody)));
  if (!closed) return base::Fail(closed.error());
  base::Log("[update] asset downloaded path=%s", target.string());
  return target;
}

}  // namespace korvane::updater
