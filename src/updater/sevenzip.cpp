/*
 * Unpacks a .7z archive with an external tool and finds the executable among the results.
 * extractFrom7z runs the first tool it can find, then findExtractedBinary lists the directory and
 * leaves the choice to pickArchiveEntry. Both work on the same directory, so files already there
 * take part in the choice.
 */
#include <filesystem>
#include <system_error>

#include "base/format.hpp"
#include "base/log.hpp"
#include "updater/archive.hpp"
#include "updater/text.hpp"
#include "utils/command.hpp"
#include "utils/privilege.hpp"

namespace korvane::updater {

base::Result<std::filesystem::path> extractFrom7z(const std::filesystem::path& file,
                                                  const std::filesystem::path& dir, const std::string& path) {
  std::string tool;
  for (const char* name : {"7z", "7za", "7zr"}) {
    // The order of the names is the preference; once one is found the others are not looked up.
    if (tool.empty()) tool = utils::LookPathIn(name, path);
  }
  if (tool.empty()) return base::Fail("extracting .7z requires 7z/7za/7zr in PATH");
  base::Log("[update] extracting 7z with tool=%s", tool);
  // "x" keeps the archive's folders and "-y" answers prompts, so the tool does not wait for input.
  // The directory must follow "-o" without a space.
  const auto run = utils::RunCommand(tool, {"x", "-y", "-o" + dir.string(), file.string()});
  if (!run.status) {
    const base::Error& cause = run.status.error();
    std::string output = trimSpace(run.output);
    if (output.empty()) output = "no extractor output";
    return base::Fail(base::Errorf("extract 7z archive: %w (%s)", cause, output));
  }
  return findExtractedBinary(dir);
}

base::Result<std::filesystem::path> findExtractedBinary(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::vector<ArchiveEntry> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, ec), end;
  // A failed start or step sets ec and ends the loop, and the check after it turns that into an
  // error instead of using a partial list.
  for (; !ec && it != end; it.increment(ec)) {
    // Links are never followed or picked: they could point anywhere.
    const auto status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) continue;
    // Names are relative to dir, so dir/app/tool is listed as "app/tool". Links and other special
    // files are listed too, but flagged as not regular.
    files.push_back({it->path().lexically_relative(dir).string(),
                     static_cast<mode_t>(status.permissions()) & 0777, fs::is_regular_file(status)});
  }
  if (ec) return base::Fail(base::Errorf("scan extracted files: %w", base::Error(ec.message())));
  const auto picked = pickArchiveEntry(files);
  if (!picked) return base::Fail("no executable candidate found after 7z extraction");
  const auto full = dir / files[*picked].Name;
  // Looks at the file again without following links, so the returned path named a regular file at
  // this moment.
  if (!fs::is_regular_file(fs::symlink_status(full, ec)))
    return base::Fail("selected extracted file missing");
  return full;
}

}  // namespace korvane::updater
