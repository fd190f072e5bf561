#include "assets/assets.hpp"

#include "assets_table.hpp"
#include "base/format.hpp"

namespace korvane::assets {

namespace {

// Two names serve other files' bytes (a PNG behind ".svg" included): callers
// written against them keep working.
std::string_view resolveAlias(std::string_view path) {
  if (path == "img/vpn-off.png") return "img/vpn-proxy.png";
  if (path == "img/vpn-app.svg") return "img/vpn-app.png";
  return path;
}

const detail::Blob* find(const detail::Blob* table, std::size_t count, std::string_view name) {
  for (std::size_t i = 0; i < count; ++i) {
    if (name == table[i].name) return &table[i];
  }
  return nullptr;
}

Bytes bytesOf(const detail::Blob& blob) {
  return Bytes(blob.begin, static_cast<std::size_t>(blob.end - blob.begin));
}

}  // namespace

base::Result<Bytes> GetAsset(std::string_view path) {
  if (const auto* blob = find(detail::kImages, detail::kImageCount, resolveAlias(path))) return bytesOf(*blob);
  return base::Fail(base::Fmt("asset not found: %s", path));
}

base::Result<Bytes> GetFont(std::string_view name) {
  if (const auto* blob = find(detail::kFonts, detail::kFontCount, name)) return bytesOf(*blob);
  return base::Fail(base::Fmt("font not found: %s", name));
}

}  // namespace korvane::assets
