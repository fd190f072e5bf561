// Builds real zip archives for the tests.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::updater::testing {

struct ZipMember {
  std::string Name;
  std::string Content;
  mode_t Mode = 0755;  // permission bits stored for a Unix creator
  mode_t Type = S_IFREG;
};

inline void buildZip(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open failed");
  for (const auto& m : members) {
    // The buffers belong to members, which outlive zip_close.
    zip_source_t* src = zip_source_buffer(za, m.Content.data(), m.Content.size(), 0);
    const zip_int64_t index = zip_file_add(za, m.Name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(src);
      zip_discard(za);
      throw std::runtime_error("zip_file_add failed: " + m.Name);
    }
    zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(m.Type | m.Mode) << 16);
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close failed");
}

}  // namespace korvane::updater::testing
