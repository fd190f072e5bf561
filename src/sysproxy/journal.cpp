// The journal of the desktops' own proxy settings: a small JSON file in the
// user's state directory, readable by the user alone, replaced whole so that
// a crash leaves either the old or the new one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/dirs.hpp"
#include "base/format.hpp"
#include "base/json.hpp"
#include "sysproxy/sysproxy_internal.hpp"

namespace korvane::sysproxy::internal {
namespace {

namespace fs = std::filesystem;

base::Error errnoError(const char* what, const fs::path& path, int err) {
  return base::Error(base::Fmt("%s %s: %s", what, path.string(), std::strerror(err)));
}

base::Status writeAll(int fd, const std::string& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return base::Fail(std::strerror(errno));
    off += static_cast<std::size_t>(n);
  }
  return {};
}

void syncDir(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

base::Result<fs::path> journalPath() {
  auto state = base::UserStateDir();
  if (!state) return base::Fail(state.error());
  return *state / "proxy-journal.json";
}

std::string encodeJournal(const Journal& journal) {
  base::Json list = base::Json::array();
  for (const auto& saved : journal) {
    base::Json values = base::Json::object();
    for (const auto& [key, v] : saved.values) values[key] = v ? base::Json(*v) : base::Json(nullptr);
    list.push_back({{"desktop", saved.desktop}, {"values", values}});
  }
  base::Json doc = {{"desktops", list}};
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Strict: only the desktops and keys the client itself writes are accepted,
// so the file can never make the client write anything else.
base::Result<Journal> decodeJournal(const std::string& text) {
  auto doc = base::ParseJson(text);
  if (!doc) return base::Fail(doc.error());
  if (!doc->is_object() || !doc->contains("desktops") || !(*doc)["desktops"].is_array()) {
    return base::Fail("no \"desktops\" list");
  }
  Journal journal;
  for (const auto& entry : (*doc)["desktops"]) {
    if (!entry.is_object() || !entry.contains("desktop") || !entry["desktop"].is_string() ||
        !entry.contains("values") || !entry["values"].is_object()) {
      return base::Fail("a desktop entry without \"desktop\" or \"values\"");
    }
    const std::string name = entry["desktop"].get<std::string>();
    const Desktop* d = findDesktop(name);
    if (!d) return base::Fail(base::Fmt("unknown desktop %q", name));
    Saved saved{name, {}};
    for (const auto& [key, v] : entry["values"].items()) {
      if (std::find(d->keys.begin(), d->keys.end(), key) == d->keys.end()) {
        return base::Fail(base::Fmt("unknown %s key %q", name, key));
      }
      if (v.is_null()) {
        saved.values[key] = std::nullopt;
      } else if (v.is_string()) {
        saved.values[key] = v.get<std::string>();
      } else {
        return base::Fail(base::Fmt("%s key %q is not text", name, key));
      }
    }
    journal.push_back(std::move(saved));
  }
  return journal;
}

base::Result<std::optional<Journal>> loadJournal(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<Journal>();
    return base::Fail(errnoError("open", path, errno));
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return base::Fail(errnoError("read", path, err));
    }
    break;
  }
  ::close(fd);
  auto journal = decodeJournal(text);
  if (!journal) return base::Fail(base::Errorf("parse %s: %w", path.string(), journal.error()));
  return std::optional<Journal>(std::move(*journal));
}

base::Status saveJournal(const fs::path& path, const Journal& journal) {
  const fs::path dir = path.parent_path();
  if (auto made = base::MakePrivateDirs(dir); !made) return base::Fail(made.error());
  std::string tmp = path.string() + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return base::Fail(errnoError("create", tmp, errno));
  auto fail = [&](const char* what, int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return base::Fail(errnoError(what, tmp, err));
  };
  if (::fchmod(fd, 0600) != 0) return fail("chmod", errno);
  if (auto st = writeAll(fd, encodeJournal(journal)); !st) return fail("write", errno);
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return base::Fail(errnoError("close", tmp, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return base::Fail(errnoError("rename", tmp, err));
  }
  syncDir(path.parent_path());
  return {};
}

base::Status removeJournal(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return base::Fail(errnoError("remove", path, errno));
  syncDir(path.parent_path());
  return {};
}

base::Result<fs::path> keepAside(const fs::path& path) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  fs::path aside = path.string() + ".corrupt-" + stamp;
  for (int n = 2; fs::exists(aside); ++n)
    aside = path.string() + ".corrupt-" + stamp + "-" + std::to_string(n);
  if (::rename(path.c_str(), aside.c_str()) != 0) return base::Fail(errnoError("rename", path, errno));
  return aside;
}

}  // namespace korvane::sysproxy::internal
